#pragma once

#include "core/alerts/AlertMessage.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <vector>

// Turns the conditions of incidents into messages: one when a condition has held for its delay,
// one when it has been gone for the calm time. A condition that comes back within the calm time
// continues the incident, so a flapping terminal gives one pair of messages. At most dailyLimit
// start messages a day; beyond it a note says so once and further incidents go to error.log only.
class IncidentWatch {
public:
    IncidentWatch(QString store, qint64 calmMs, int dailyLimit);
    void setRules(QString store, qint64 calmMs, int dailyLimit);

    // The incident's condition holds now; its start is announced once it has held for delayMs.
    void raise(const Incident& incident, qint64 delayMs, const QDateTime& now);
    // The condition is gone now.
    void clear(const QString& key, const QDateTime& now);
    // An incident is under way or waiting for its delay: only then has clear() anything to do.
    bool tracks(const QString& key) const { return m_entries.contains(key); }
    // The messages due by now.
    std::vector<AlertMessage> advance(const QDateTime& now);

    // Incidents announced and not yet ended, with the time their condition began; kept over a
    // restart so that their end is still told and their start not told twice.
    struct Announced {
        Incident incident;
        QDateTime since;
    };
    std::vector<Announced> announced() const;
    // Takes over incidents announced by an earlier run; each ends after the calm time unless raised.
    void restore(const std::vector<Announced>& incidents, const QDateTime& now);

private:
    struct Entry {
        Incident incident;
        qint64 delayMs = 0;
        QDateTime since;      // the condition began
        QDateTime clearSince; // invalid while the condition holds
        bool announced = false;
        bool sent = false; // announced by a message, not only in error.log
    };
    AlertMessage start(const Entry& entry, const QDateTime& now) const;
    AlertMessage end(const Entry& entry, const QDateTime& now) const;
    AlertMessage message(AlertMessage::Kind kind, const Entry& entry, const QString& text, const QDateTime& now) const;
    bool withinDailyLimit(const QDateTime& now, std::vector<AlertMessage>& out);

    QString m_store;
    qint64 m_calmMs;
    int m_dailyLimit;
    QMap<QString, Entry> m_entries;
    QDate m_day;
    int m_startedToday = 0;
};
