#pragma once

#include "core/alerts/AlertDispatch.h"
#include "core/counting/CountingDay.h"
#include "core/counting/FloorTotals.h"
#include "core/counting/TerminalLink.h"
#include "core/evaluation/BalanceDirections.h"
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
        int balance = 0; // what a passage adds to the shop's balance: 1 entering, -1 leaving, 0 neither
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
        FloorReading::Level level = FloorReading::Level::Normal;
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

    StationSnapshot(CountingDay day, QDateTime taken) : countingDay(std::move(day)), takenAt(std::move(taken)) {}

    QVector<Terminal> terminals;
    QVector<Floor> floors; // empty while floor counting is off or its terminals are not read yet
    int floorCount = 0;    // as the settings name them; 0 while floor counting is off
    CountingDay countingDay;
    // Which way the hour rows' inputs count, as the settings name them.
    BalanceDirections directions;
    // The station's clock when the figures were copied: the time the live page shows them for.
    QDateTime takenAt;
    Counters counters;
};

class CountingStation;

// offlineLinesBooked is the server's own count; the other counters are read here.
StationSnapshot takeSnapshot(const CountingStation& station, qint64 offlineLinesBooked);
