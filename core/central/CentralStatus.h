#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// The upload's state as windows and the status API show it.
struct CentralStatus {
    enum class State {
        Off,        // [Zentrale] Aktiv=0
        Connecting, // started, nothing sent yet
        UpToDate,   // the outbox is empty
        Sending,    // entries wait and the server answers
        Failing,    // the server cannot be reached or refuses; counting goes on locally
    };
    State state = State::Off;
    qint64 pending = 0;     // outbox entries not yet confirmed; -1 unknown
    QString error;          // the last failure while Failing
    QDateTime failingSince; // start of the current outage
    QDateTime lastSent;     // last confirmed upload

    // One line for the status window, e.g. "Zentrale: aktuell".
    QString text() const;
    // A stable word for machines (status API): aus, verbinde, aktuell, sendet, gestoert.
    QString stateName() const;
};

Q_DECLARE_METATYPE(CentralStatus)
