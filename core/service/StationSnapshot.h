#pragma once

#include "core/alerts/AlertDispatch.h"
#include "core/counting/CountingDay.h"
#include "core/counting/TerminalLink.h"
#include "core/settings/StationSettings.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <array>
#include <optional>

// What the status API reports, copied from the counting station on its own thread, so that the
// server's thread answers from it without touching the station.
struct StationSnapshot {
    struct Input {
        QString name;
        qint32 dayTotal = 0;
        bool sabotage = false;
    };
    struct Terminal {
        int index = 0;
        QString name;
        QString address;
        TerminalLink::State state = TerminalLink::State::Disconnected;
        bool online = false;
        QDateTime lastSeen;
        QDateTime offlineSince; // invalid while it counts or was disconnected on purpose
        std::array<Input, inputsPerTerminal> inputs;
    };
    struct Floor {
        qint64 occupancy = 0;
        int capacity = 0;
        bool balancing = false;         // [Etagen] Ausgleich is on
        std::optional<qint64> balanced; // none until the floor has a factor
        std::optional<double> balanceFactor;
        int balanceDays = 0; // the days the factor was estimated from
    };
    struct Counters {
        qint64 offlineLinesBooked = 0;
        qint64 databaseErrors = 0;
        qint64 passagesWaiting = 0;
        qint64 failedWrites = 0;
        QDateTime lastBackup; // the newest checked copy of the database
        QDateTime lastUpload; // the central server's last confirmation
        AlertDispatch::Counters alerts;
    };

    explicit StationSnapshot(CountingDay day) : countingDay(std::move(day)) {}

    QVector<Terminal> terminals;
    QVector<Floor> floors; // empty while floor counting is off
    CountingDay countingDay;
    Counters counters;
};

class CountingStation;

// offlineLinesBooked is the server's own count; the other counters are read here.
StationSnapshot takeSnapshot(const CountingStation& station, qint64 offlineLinesBooked);
