#pragma once

#include <QDateTime>
#include <QString>
#include <array>

// Run-time configuration of the station, filled from einstellung.ini and read by every window.
constexpr int maxTerminals = 51;
constexpr int inputsPerTerminal = 4;
constexpr int floorTableSize = 11;

struct ModVars {
    qint16 Anzahl = 0;
    // What the file asked for when it named more terminals than the table holds.
    qint16 anzahlKonfiguriert = 0;

    std::array<QString, maxTerminals> Adresse;
    std::array<QString, maxTerminals> IPName;
    std::array<std::array<QString, inputsPerTerminal>, maxTerminals> eingangName;
    std::array<qint16, maxTerminals> AnzahlEinheiten{};
    std::array<bool, maxTerminals> KUnabhaengig{};

    QString uhrzeitTagBeginn;
    QString uhrzeitTagEnde;
    QString tagesUebergreifend;
    std::array<qint16, 2> syncZeit{};

    bool sabotageAktiv = false;
    qint16 anzSekunden = 0;
    qint16 MinutenIntervall = 0;
    bool Zaehlimpuls = false;

    bool EtagenZaehlungAktiv = false;
    qint16 anzahlEtagen = 0;
    std::array<std::array<QString, floorTableSize>, floorTableSize> etagenZaehler;
};

// The station's one instance.
ModVars& modVars();

// The station's one shared database connection (opened at start-up).
inline const QString stationConnectionName = QStringLiteral("conn");
