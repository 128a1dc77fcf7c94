#include "core/settings/StationSettings.h"

#include "core/settings/IniFile.h"

#include <cmath>

ModVars& modVars()
{
    static ModVars vars;
    return vars;
}

std::optional<qint16> toInt16(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const double rounded = std::nearbyint(value); // halves round to even
    if (rounded < -32768.0 || rounded > 32767.0)
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

bool flagValue(const QString& text)
{
    return text != QLatin1String("0");
}

std::optional<bool> booleanValue(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number != 0.0;
}

namespace {

class Reader {
public:
    explicit Reader(const QString& file) : m_file(file) {}

    QString text(const char* section, const QString& key, const QString& defaultValue) const
    {
        return ReadINI(m_file, QLatin1String(section), key, defaultValue);
    }

    void number(qint16& target, const char* section, const QString& key, const char* defaultValue) const
    {
        if (const auto value = toInt16(text(section, key, QLatin1String(defaultValue))))
            target = *value;
    }

    void flag(bool& target, const char* section, const QString& key, const char* defaultValue) const
    {
        target = flagValue(text(section, key, QLatin1String(defaultValue)));
    }

private:
    QString m_file;
};

QString indexed(const char* key, int index)
{
    return QLatin1String(key) + QString::number(index);
}

void loadTerminal(ModVars& vars, const Reader& ini, int i)
{
    static const std::array<const char*, inputsPerTerminal> defaultInputNames = {"IN1", "OUT1", "IN2", "OUT2"};
    ini.flag(vars.KUnabhaengig[i], "Verbindung", indexed("KUnabhaengig", i), "0");
    ini.number(vars.AnzahlEinheiten[i], "Verbindung", indexed("AnzahlEinheiten", i), "1");
    vars.Adresse[i] = ini.text("Verbindung", indexed("Adresse", i), QStringLiteral("127.0.0.1"));
    vars.IPName[i] = ini.text("Namenszuweisungen", indexed("IPName", i), vars.Adresse[i]);
    for (int k = 0; k < inputsPerTerminal; ++k) {
        vars.eingangName[i][k] =
            ini.text("Namenszuweisungen", QLatin1String("Input") + QString::number(k) + QString::number(i),
                     QLatin1String(defaultInputNames[k]));
    }
    if (i >= floorTableSize)
        return;
    for (int f = 0; f <= vars.anzahlEtagen && f < floorTableSize; ++f) {
        vars.etagenZaehler[f][i] = ini.text(
            "EtagenZaehlung", QLatin1String("etagenZaehler") + QString::number(f) + QString::number(i), QString());
    }
}

} // namespace

void LoadSettings(ModVars& vars, const QString& file)
{
    const Reader ini(file);
    if (const auto anzahl = toInt16(ini.text("Verbindung", QStringLiteral("Anzahl"), QStringLiteral("1")))) {
        vars.anzahlKonfiguriert = *anzahl;
        vars.Anzahl = std::clamp<qint16>(*anzahl, 0, maxTerminals);
    }
    ini.number(vars.anzahlEtagen, "EtagenZaehlung", QStringLiteral("anzahlEtagen"), "0");
    ini.flag(vars.EtagenZaehlungAktiv, "EtagenZaehlung", QStringLiteral("aktiviert"), "0");
    vars.uhrzeitTagBeginn = ini.text("Zeiten", QStringLiteral("uhrzeitTagBeginn"), QStringLiteral("00:00"));
    vars.uhrzeitTagEnde = ini.text("Zeiten", QStringLiteral("uhrzeitTagEnde"), QStringLiteral("23:59"));
    vars.tagesUebergreifend = ini.text("Zeiten", QStringLiteral("tagesUebergreifend"), QStringLiteral("0"));
    if (const auto on = booleanValue(ini.text("Sabotage", QStringLiteral("isOn"), QStringLiteral("True"))))
        vars.sabotageAktiv = *on;
    ini.number(vars.anzSekunden, "Sabotage", QStringLiteral("anzSekunden"), "20");
    ini.number(vars.syncZeit[0], "Synchronisation", QStringLiteral("Stunde"), "00");
    ini.number(vars.syncZeit[1], "Synchronisation", QStringLiteral("Minute"), "00");
    ini.flag(vars.Zaehlimpuls, "Verbindung", QStringLiteral("Zaehlimpuls"), "1");
    ini.number(vars.MinutenIntervall, "Verbindung", QStringLiteral("MinutenIntervall"), "30");
    for (int i = 0; i < vars.Anzahl; ++i)
        loadTerminal(vars, ini, i);
}

void SaveSettings(const ModVars& vars, const QString& file, QPoint statusWindowTwips)
{
    const auto write = [&](const char* section, const QString& key, const QString& value) {
        WriteINI(file, QLatin1String(section), key, value);
    };
    write("Verbindung", QStringLiteral("Anzahl"), QString::number(vars.Anzahl));
    write("FensterPosition", QStringLiteral("LeftPos"), QString::number(statusWindowTwips.x()));
    write("FensterPosition", QStringLiteral("TopPos"), QString::number(statusWindowTwips.y()));
    for (int i = 0; i < vars.Anzahl; ++i) {
        write("Verbindung", indexed("KUnabhaengig", i),
              vars.KUnabhaengig[i] ? QStringLiteral("1") : QStringLiteral("0"));
        write("Verbindung", indexed("Adresse", i), vars.Adresse[i]);
    }
    write("Zeiten", QStringLiteral("uhrzeitTagBeginn"), vars.uhrzeitTagBeginn);
    write("Zeiten", QStringLiteral("uhrzeitTagEnde"), vars.uhrzeitTagEnde);
    write("Zeiten", QStringLiteral("tagesUebergreifend"), vars.tagesUebergreifend);
}
