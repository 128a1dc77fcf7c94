#include "core/counting/FloorTotals.h"

#include "core/settings/ModVars.h"

namespace {

bool isExitName(const QString& name)
{
    const QString upper = name.toUpper();
    return upper.contains(QLatin1String("OUT")) || upper.contains(QLatin1String("AUS"));
}

// What terminal j contributes to each floor it stands on.
qint64 contribution(const ModVars& vars, int j, const std::function<qint32(int, int)>& dayTotal)
{
    switch (vars.AnzahlEinheiten[j]) {
    case 1: {
        const qint64 input0 = dayTotal(j, 0);
        return isExitName(vars.eingangName[j][0]) ? -input0 : input0;
    }
    case 2: {
        const qint64 difference = qint64(dayTotal(j, 0)) - dayTotal(j, 1);
        return isExitName(vars.eingangName[j][1]) ? difference : -difference;
    }
    default:
        return 0;
    }
}

} // namespace

bool isEtagenZaehler(const ModVars& vars, const QString& address, int floor)
{
    if (floor < 0 || floor >= floorTableSize)
        return false;
    const int slots = std::min<int>(vars.Anzahl, floorTableSize);
    for (int k = 0; k < slots; ++k) {
        if (vars.etagenZaehler[floor][k] == address)
            return true;
    }
    return false;
}

std::vector<qint64> floorTotals(const ModVars& vars, const std::function<qint32(int, int)>& dayTotal)
{
    const int floors = std::clamp<int>(vars.anzahlEtagen, 0, maxFloors);
    std::vector<qint64> totals(floors, 0);
    if (!vars.EtagenZaehlungAktiv)
        return totals;
    for (int j = 0; j < vars.Anzahl; ++j) {
        for (int i = 0; i < floors; ++i) {
            if (isEtagenZaehler(vars, vars.Adresse[j], i + 1))
                totals[i] += contribution(vars, j, dayTotal);
        }
    }
    return totals;
}
