/*
 * Keeps one entry per incident key and decides when its start and end are told. raise() creates
 * the entry and clear() marks the condition as gone, but only advance() produces messages, so it
 * has to be called regularly. An entry waits for its delay, is announced, and is removed once it
 * has been clear for the calm time. Nothing here reads the clock or takes a lock: the time comes
 * in as now, and calls must not overlap.
 */
#include "core/alerts/IncidentWatch.h"

#include "core/support/Logs.h"

namespace {

QString timeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Minutes are rounded down: 59 s is less than a minute, 119 minutes stay minutes, and 125 minutes
// become 2 hours 5 minutes.
QString durationText(const QDateTime& from, const QDateTime& to)
{
    const qint64 minutes = from.secsTo(to) / 60;
    if (minutes < 1)
        return QStringLiteral("weniger als eine Minute");
    if (minutes < 120)
        return minutes == 1 ? QStringLiteral("1 Minute") : QStringLiteral("%1 Minuten").arg(minutes);
    return QStringLiteral("%1 Stunden %2 Minuten").arg(minutes / 60).arg(minutes % 60);
}

} // namespace

IncidentWatch::IncidentWatch(QString store, qint64 calmMs, int dailyLimit)
    : m_store(std::move(store)), m_calmMs(calmMs), m_dailyLimit(dailyLimit)
{
}

// Entries stay as they are. The new calm time also applies to incidents under way, while a delay
// already stored in an entry does not change.
void IncidentWatch::setRules(QString store, qint64 calmMs, int dailyLimit)
{
    m_store = std::move(store);
    m_calmMs = calmMs;
    m_dailyLimit = dailyLimit;
}

// Meant to be repeated while the condition holds: since and delayMs are set by the first call
// only, so later calls do not restart the delay.
void IncidentWatch::raise(const Incident& incident, qint64 delayMs, const QDateTime& now)
{
    auto it = m_entries.find(incident.key);
    if (it == m_entries.end()) {
        m_entries.insert(incident.key, Entry{incident, delayMs, now, QDateTime(), false, false});
        return;
    }
    // Cancels an ending under way, so the incident continues with its original start time.
    it->clearSince = QDateTime();
    // Until the announcement the wording follows the latest call; afterwards it is frozen, so the
    // end message names the same title as the start.
    if (!it->announced)
        it->incident = incident;
}

// An incident not yet announced vanishes without a message, and the next raise() begins its delay
// anew. For an announced one only the first call sets the time, so repeated calls do not push the
// end back.
void IncidentWatch::clear(const QString& key, const QDateTime& now)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    if (!it->announced)
        m_entries.erase(it);
    else if (!it->clearSince.isValid())
        it->clearSince = now;
}

std::vector<AlertMessage> IncidentWatch::advance(const QDateTime& now)
{
    std::vector<AlertMessage> out;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        Entry& entry = it.value();
        if (!entry.announced && entry.since.msecsTo(now) >= entry.delayMs) {
            // Set even when the limit suppresses the message, so the incident is counted and
            // logged only once.
            entry.announced = true;
            // May itself append the note about the limit to out.
            entry.sent = withinDailyLimit(now, out);
            if (entry.sent)
                out.push_back(start(entry, now));
            else
                writeErrorLog(QStringLiteral("Störung (nicht gemeldet, Tageshöchstzahl erreicht): ") +
                              entry.incident.title);
        }
        // With a calm time of 2 minutes, an incident cleared at 10:05 ends at the first call from
        // 10:07 on.
        if (entry.announced && entry.clearSince.isValid() && entry.clearSince.msecsTo(now) >= m_calmMs) {
            // No end is told for an incident whose start went to the log only. End messages do not
            // count towards the daily limit.
            if (entry.sent)
                out.push_back(end(entry, now));
            it = m_entries.erase(it);
            continue;
        }
        ++it;
    }
    return out;
}

// Counts one start per call. With a limit of 50, calls 1 to 50 return true, call 51 adds the note
// and returns false, and call 52 just returns false.
bool IncidentWatch::withinDailyLimit(const QDateTime& now, std::vector<AlertMessage>& out)
{
    // m_day is invalid at first, so the first call also takes this branch.
    if (now.date() != m_day) {
        m_day = now.date();
        m_startedToday = 0;
    }
    ++m_startedToday;
    if (m_startedToday == m_dailyLimit + 1) {
        // Never stored in m_entries; it only carries key and title into message().
        Entry note{
            {QStringLiteral("tageshoechstzahl"), QStringLiteral("Tageshöchstzahl der Meldungen erreicht"), QString()},
            0,
            now,
            QDateTime(),
            true,
            true};
        out.push_back(message(AlertMessage::Kind::Note, note,
                              QStringLiteral("Heute wurden bereits %1 Störungen gemeldet. Weitere Störungen stehen "
                                             "bis morgen nur in error.log; ihr Ende wird weiter gemeldet.")
                                  .arg(m_dailyLimit),
                              now));
    }
    return m_startedToday <= m_dailyLimit;
}

AlertMessage IncidentWatch::start(const Entry& entry, const QDateTime& now) const
{
    QString text = QStringLiteral("Störung: %1.\nSeit: %2\n").arg(entry.incident.title, timeText(entry.since));
    if (!entry.incident.check.isEmpty())
        text += QStringLiteral("Bitte prüfen: %1\n").arg(entry.incident.check);
    return message(AlertMessage::Kind::Started, entry, text, now);
}

// The span ends when the condition went away, not now: raised at 10:00, cleared at 10:05 and told
// at 10:07 reads as 5 minutes.
AlertMessage IncidentWatch::end(const Entry& entry, const QDateTime& now) const
{
    const QString text = QStringLiteral("Wieder in Ordnung: %1.\nGestört von %2 bis %3 (%4).\n")
                             .arg(entry.incident.title, timeText(entry.since), timeText(entry.clearSince),
                                  durationText(entry.since, entry.clearSince));
    return message(AlertMessage::Kind::Ended, entry, text, now);
}

AlertMessage IncidentWatch::message(AlertMessage::Kind kind, const Entry& entry, const QString& text,
                                    const QDateTime& now) const
{
    AlertMessage out;
    out.kind = kind;
    out.key = entry.incident.key;
    out.store = m_store;
    out.title = entry.incident.title;
    const QString state = kind == AlertMessage::Kind::Started ? QStringLiteral(" – gestört")
                          : kind == AlertMessage::Kind::Ended ? QStringLiteral(" – wieder in Ordnung")
                                                              : QString();
    // One arg() call with all three values, because chained calls would also replace a "%2"
    // occurring inside the store name or title.
    out.subject = QStringLiteral("Tallero %1: %2%3").arg(m_store, entry.incident.title, state);
    out.text = QStringLiteral("Filiale: %1\n").arg(m_store) + text;
    out.time = now;
    return out;
}

// Incidents that went only to the log are left out, since no end message is owed for them.
std::vector<IncidentWatch::Announced> IncidentWatch::announced() const
{
    std::vector<Announced> result;
    for (const Entry& entry : m_entries) {
        if (entry.announced && entry.sent)
            result.push_back({entry.incident, entry.since});
    }
    return result;
}

// Each entry counts as clear from now on, so a raise() within the calm time continues it and
// otherwise it ends. It keeps its old start time, and its start is neither sent nor counted again.
void IncidentWatch::restore(const std::vector<Announced>& incidents, const QDateTime& now)
{
    for (const Announced& one : incidents)
        m_entries.insert(one.incident.key, Entry{one.incident, 0, one.since, now, true, true});
}
