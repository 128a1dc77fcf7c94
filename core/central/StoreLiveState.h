#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVector>

// What a store's terminals and floors show right now, as the chain's head office sees it. Not
// kept in tallero.mdb: only the latest state counts, so it is sent as the station holds it.
struct StoreLiveState {
    struct Terminal {
        int number = 0; // 1..n as the station numbers its terminals
        QString name;
        QString address;
        QString state; // online, offline or sabotage
        QDateTime since;
        bool operator==(const Terminal& other) const;
    };
    struct Floor {
        int number = 0; // 1..n
        QString name;
        qint64 occupancy = 0;
        int capacity = 0; // 0: no limit
        bool operator==(const Floor& other) const;
    };

    QVector<Terminal> terminals;
    QVector<Floor> floors;

    bool operator==(const StoreLiveState& other) const
    {
        return terminals == other.terminals && floors == other.floors;
    }
    bool operator!=(const StoreLiveState& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(StoreLiveState)
