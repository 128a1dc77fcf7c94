#include "core/counting/FloorTotals.h"

#include "core/counting/InputDirection.h"
#include "core/settings/StationSettings.h"

namespace {

// What terminal j contributes to each floor it stands on.
qint64 contribution(const TerminalSettings& terminal, int j, const std::function<qint32(int, int)>& dayTotal)
{
    switch (terminal.units) {
    case 1: {
        const qint64 input0 = dayTotal(j, 0);
        return isExitName(terminal.inputNames[0]) ? -input0 : input0;
    }
    case 2: {
        const qint64 difference = qint64(dayTotal(j, 0)) - dayTotal(j, 1);
        return isExitName(terminal.inputNames[1]) ? difference : -difference;
    }
    default:
        return 0;
    }
}

} // namespace

bool isFloorMember(const StationSettings& settings, const QString& address, int floor)
{
    if (floor < 0 || floor >= floorTableSize)
        return false;
    const int slots = std::min<int>(settings.terminalCount(), floorTableSize);
    for (int k = 0; k < slots; ++k) {
        if (settings.floors().members[floor][k] == address)
            return true;
    }
    return false;
}

std::vector<qint64> floorTotals(const StationSettings& settings, const std::function<qint32(int, int)>& dayTotal)
{
    const int floors = std::clamp<int>(settings.floors().count, 0, maxFloors);
    std::vector<qint64> totals(floors, 0);
    if (!settings.floors().enabled)
        return totals;
    for (int j = 0; j < settings.terminalCount(); ++j) {
        for (int i = 0; i < floors; ++i) {
            if (isFloorMember(settings, settings.terminal(j).address, i + 1))
                totals[i] += contribution(settings.terminal(j), j, dayTotal);
        }
    }
    return totals;
}
