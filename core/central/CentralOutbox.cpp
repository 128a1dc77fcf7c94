#include "core/central/CentralOutbox.h"

#include "core/storage/Database.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

const QString location = QStringLiteral(" CentralOutbox ");

const QString createHours =
    QStringLiteral("CREATE TABLE IF NOT EXISTS tblZentraleStunden(IP VARCHAR(50), Eingang VARCHAR(50), Datum DATE, "
                   "Stunde SMALLINT, Version INTEGER NOT NULL DEFAULT 1, PRIMARY KEY(IP, Eingang, Datum, Stunde))");
const QString createEvents =
    QStringLiteral("CREATE TABLE IF NOT EXISTS tblZentraleEreignisse(Terminal VARCHAR(20), Eingang VARCHAR(20), "
                   "Datum DATETIME, Grund VARCHAR(40), Version INTEGER NOT NULL DEFAULT 1, "
                   "PRIMARY KEY(Terminal, Eingang, Datum, Grund))");
const QString createSpans =
    QStringLiteral("CREATE TABLE IF NOT EXISTS tblZentraleZaehlzeiten(IP VARCHAR(50), Von DATETIME, "
                   "Version INTEGER NOT NULL DEFAULT 1, PRIMARY KEY(IP, Von))");
const QString createReceipts =
    QStringLiteral("CREATE TABLE IF NOT EXISTS tblZentraleKassenbons(Datum DATE, Stunde SMALLINT, "
                   "Version INTEGER NOT NULL DEFAULT 1, PRIMARY KEY(Datum, Stunde))");
const QString createTarget = QStringLiteral("CREATE TABLE IF NOT EXISTS tblZentraleZiel(Ziel VARCHAR(255))");
// Counting an event key reads tblSabotage by time.
const QString createEventIndex = QStringLiteral("CREATE INDEX IF NOT EXISTS idxSabotageDatum ON tblSabotage(Datum)");

// Notes the key of the row a trigger sees (NEW or OLD) in the hour outbox.
QString noteHour(const char* row)
{
    const QString r = QLatin1String(row);
    return QStringLiteral("INSERT INTO tblZentraleStunden(IP, Eingang, Datum, Stunde) SELECT %1.IP, %1.Eingang, "
                          "%1.Datum, %1.Stunde WHERE %1.IP IS NOT NULL AND %1.Eingang IS NOT NULL AND %1.Datum "
                          "IS NOT NULL AND %1.Stunde IS NOT NULL ON CONFLICT(IP, Eingang, Datum, Stunde) DO UPDATE "
                          "SET Version = Version + 1;")
        .arg(r);
}

QString noteEvent(const char* row)
{
    const QString r = QLatin1String(row);
    return QStringLiteral("INSERT INTO tblZentraleEreignisse(Terminal, Eingang, Datum, Grund) SELECT %1.Terminal, "
                          "%1.Eingang, %1.Datum, %1.Grund WHERE 1 ON CONFLICT(Terminal, Eingang, Datum, Grund) "
                          "DO UPDATE SET Version = Version + 1;")
        .arg(r);
}

QString noteSpan(const char* row)
{
    const QString r = QLatin1String(row);
    return QStringLiteral("INSERT INTO tblZentraleZaehlzeiten(IP, Von) SELECT %1.IP, %1.Von WHERE 1 "
                          "ON CONFLICT(IP, Von) DO UPDATE SET Version = Version + 1;")
        .arg(r);
}

QString noteReceipts(const char* row)
{
    const QString r = QLatin1String(row);
    return QStringLiteral("INSERT INTO tblZentraleKassenbons(Datum, Stunde) SELECT %1.Datum, %1.Stunde WHERE 1 "
                          "ON CONFLICT(Datum, Stunde) DO UPDATE SET Version = Version + 1;")
        .arg(r);
}

struct Trigger {
    const char* name;
    const char* table;
    const char* when;
    QString body;
};

QVector<Trigger> triggers()
{
    return {
        {"trgZentraleStatistikNeu", "tblstatistik", "AFTER INSERT", noteHour("NEW")},
        {"trgZentraleStatistikGeaendert", "tblstatistik", "AFTER UPDATE OF IP, Eingang, Datum, Stunde, Haeufigkeit",
         noteHour("OLD") + noteHour("NEW")},
        {"trgZentraleStatistikGeloescht", "tblstatistik", "AFTER DELETE", noteHour("OLD")},
        {"trgZentraleSabotageNeu", "tblSabotage", "AFTER INSERT", noteEvent("NEW")},
        {"trgZentraleSabotageGeaendert", "tblSabotage", "AFTER UPDATE", noteEvent("OLD") + noteEvent("NEW")},
        {"trgZentraleSabotageGeloescht", "tblSabotage", "AFTER DELETE", noteEvent("OLD")},
        {"trgZentraleZaehlzeitNeu", "tblZaehlzeit", "AFTER INSERT", noteSpan("NEW")},
        {"trgZentraleZaehlzeitGeaendert", "tblZaehlzeit", "AFTER UPDATE", noteSpan("OLD") + noteSpan("NEW")},
        {"trgZentraleZaehlzeitGeloescht", "tblZaehlzeit", "AFTER DELETE", noteSpan("OLD")},
        {"trgZentraleKassenbonsNeu", "tblKassenbons", "AFTER INSERT", noteReceipts("NEW")},
        {"trgZentraleKassenbonsGeaendert", "tblKassenbons", "AFTER UPDATE", noteReceipts("OLD") + noteReceipts("NEW")},
        {"trgZentraleKassenbonsGeloescht", "tblKassenbons", "AFTER DELETE", noteReceipts("OLD")},
    };
}

// Every key the file holds, in its exact spelling.
const QString enqueueAllHours = QStringLiteral(
    "INSERT INTO tblZentraleStunden(IP, Eingang, Datum, Stunde) SELECT DISTINCT IP COLLATE BINARY, "
    "Eingang COLLATE BINARY, Datum, Stunde FROM tblstatistik WHERE IP IS NOT NULL AND Eingang IS NOT NULL AND "
    "Datum IS NOT NULL AND Stunde IS NOT NULL ON CONFLICT(IP, Eingang, Datum, Stunde) DO UPDATE SET Version = "
    "Version + 1");
const QString enqueueAllEvents =
    QStringLiteral("INSERT INTO tblZentraleEreignisse(Terminal, Eingang, Datum, Grund) SELECT DISTINCT Terminal, "
                   "Eingang, Datum, Grund FROM tblSabotage WHERE 1 ON CONFLICT(Terminal, Eingang, Datum, Grund) "
                   "DO UPDATE SET Version = Version + 1");
const QString enqueueAllSpans =
    QStringLiteral("INSERT INTO tblZentraleZaehlzeiten(IP, Von) SELECT DISTINCT IP COLLATE BINARY, Von FROM "
                   "tblZaehlzeit WHERE 1 ON CONFLICT(IP, Von) DO UPDATE SET Version = Version + 1");

const QString enqueueAllReceipts =
    QStringLiteral("INSERT INTO tblZentraleKassenbons(Datum, Stunde) SELECT Datum, Stunde FROM tblKassenbons "
                   "WHERE 1 ON CONFLICT(Datum, Stunde) DO UPDATE SET Version = Version + 1");

const QStringList outboxTables = {QStringLiteral("tblZentraleStunden"), QStringLiteral("tblZentraleEreignisse"),
                                  QStringLiteral("tblZentraleZaehlzeiten"), QStringLiteral("tblZentraleKassenbons"),
                                  QStringLiteral("tblZentraleZiel")};

bool triggersComplete(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!prepareLogged(query,
                       QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                                      "'trgZentrale%'"),
                       location) ||
        !execLogged(query, location) || !query.next())
        return false;
    return query.value(0).toInt() == triggers().size();
}

QString storedTarget(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT Ziel FROM tblZentraleZiel")) || !query.next())
        return QString();
    return query.value(0).toString();
}

bool createOutbox(QSqlDatabase& db, const QString& target)
{
    bool ok = createNewSabotageTable(db) && createCountingSpanTable(db, location) && createReceiptTable(db, location) &&
              execStatement(db, createHours, location) && execStatement(db, createEvents, location) &&
              execStatement(db, createSpans, location) && execStatement(db, createReceipts, location) &&
              execStatement(db, createTarget, location) && execStatement(db, createEventIndex, location);
    for (const Trigger& trigger : triggers()) {
        ok = ok && execStatement(db,
                                 QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 %2 ON %3 BEGIN %4 END")
                                     .arg(QLatin1String(trigger.name), QLatin1String(trigger.when),
                                          QLatin1String(trigger.table), trigger.body),
                                 location);
    }
    ok = ok && execStatement(db, enqueueAllHours, location) && execStatement(db, enqueueAllEvents, location) &&
         execStatement(db, enqueueAllSpans, location) && execStatement(db, enqueueAllReceipts, location) &&
         execStatement(db, QStringLiteral("DELETE FROM tblZentraleZiel"), location);
    QSqlQuery record(db);
    if (!ok || !prepareLogged(record, QStringLiteral("INSERT INTO tblZentraleZiel(Ziel) VALUES(?)"), location))
        return false;
    record.addBindValue(target);
    return execLogged(record, location);
}

} // namespace

CentralOutbox::CentralOutbox(const QSqlDatabase& db) : m_db(db) {}

bool CentralOutbox::install(const QString& target)
{
    if (triggersComplete(m_db) && storedTarget(m_db) == target)
        return true;
    if (!beginImmediate(m_db, location))
        return false;
    if (!createOutbox(m_db, target)) {
        rollback(m_db);
        return false;
    }
    return commit(m_db, location);
}

bool CentralOutbox::remove(QSqlDatabase& db)
{
    QSqlQuery present(db);
    if (present.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'trgZentrale%' OR name "
                                    "LIKE 'tblZentrale%'")) &&
        present.next() && present.value(0).toInt() == 0)
        return true;
    present.finish();
    if (!beginImmediate(db, location))
        return false;
    bool ok = true;
    for (const Trigger& trigger : triggers())
        ok = ok && execStatement(db, QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(trigger.name), location);
    for (const QString& table : outboxTables)
        ok = ok && execStatement(db, QStringLiteral("DROP TABLE IF EXISTS ") + table, location);
    if (!ok) {
        rollback(db);
        return false;
    }
    return commit(db, location);
}

bool CentralOutbox::read(int limit, OutboxBatch& batch)
{
    batch = {};
    // One snapshot: versions and sums belong together.
    if (!execStatement(m_db, QStringLiteral("BEGIN"), location))
        return false;
    const bool ok = readHours(limit, batch.hours) && readEvents(limit, batch.events) && readSpans(limit, batch.spans) &&
                    readReceipts(limit, batch.receipts);
    if (!ok) {
        rollback(m_db);
        return false;
    }
    return commit(m_db, location);
}

bool CentralOutbox::readHours(int limit, QVector<OutboxHour>& hours)
{
    QSqlQuery entries(m_db);
    if (!prepareLogged(entries,
                       QStringLiteral("SELECT IP, Eingang, Datum, Stunde, Version FROM tblZentraleStunden LIMIT ?"),
                       location))
        return false;
    entries.addBindValue(limit);
    if (!execLogged(entries, location))
        return false;
    while (entries.next()) {
        hours.append({entries.value(0).toString(), entries.value(1).toString(), entries.value(2).toString(),
                      entries.value(3).toInt(), entries.value(4).toLongLong()});
    }
    entries.finish();
    // The NOCASE terms use the hour index; the BINARY ones keep the exact spelling.
    QSqlQuery sum(m_db);
    if (!prepareLogged(sum,
                       QStringLiteral("SELECT COUNT(*), SUM(Haeufigkeit) FROM tblstatistik WHERE IP = ? AND "
                                      "Eingang = ? AND Datum = ? AND Stunde = ? AND IP = ? COLLATE BINARY AND "
                                      "Eingang = ? COLLATE BINARY"),
                       location))
        return false;
    for (OutboxHour& hour : hours) {
        bindValues(sum, {hour.ip, hour.eingang, hour.datum, hour.stunde, hour.ip, hour.eingang});
        if (!execLogged(sum, location) || !sum.next())
            return false;
        hour.present = sum.value(0).toLongLong() > 0;
        hour.total = sum.value(1).toLongLong();
        sum.finish();
    }
    return true;
}

bool CentralOutbox::readEvents(int limit, QVector<OutboxEvent>& events)
{
    QSqlQuery entries(m_db);
    if (!prepareLogged(
            entries,
            QStringLiteral("SELECT Terminal, Eingang, Datum, Grund, Version FROM tblZentraleEreignisse LIMIT ?"),
            location))
        return false;
    entries.addBindValue(limit);
    if (!execLogged(entries, location))
        return false;
    while (entries.next()) {
        events.append({entries.value(0).toString(), entries.value(1).toString(), entries.value(2).toString(),
                       entries.value(3).toString(), entries.value(4).toLongLong()});
    }
    entries.finish();
    QSqlQuery count(m_db);
    if (!prepareLogged(count,
                       QStringLiteral("SELECT COUNT(*) FROM tblSabotage WHERE Datum = ? AND Terminal = ? AND "
                                      "Eingang = ? AND Grund = ?"),
                       location))
        return false;
    for (OutboxEvent& event : events) {
        bindValues(count, {event.datum, event.terminal, event.eingang, event.grund});
        if (!execLogged(count, location) || !count.next())
            return false;
        event.count = count.value(0).toLongLong();
        count.finish();
    }
    return true;
}

bool CentralOutbox::readSpans(int limit, QVector<OutboxSpan>& spans)
{
    QSqlQuery entries(m_db);
    if (!prepareLogged(entries, QStringLiteral("SELECT IP, Von, Version FROM tblZentraleZaehlzeiten LIMIT ?"),
                       location))
        return false;
    entries.addBindValue(limit);
    if (!execLogged(entries, location))
        return false;
    while (entries.next())
        spans.append({entries.value(0).toString(), entries.value(1).toString(), entries.value(2).toLongLong()});
    entries.finish();
    QSqlQuery end(m_db);
    if (!prepareLogged(end,
                       QStringLiteral("SELECT COUNT(*), MAX(Bis) FROM tblZaehlzeit WHERE IP = ? AND Von = ? AND "
                                      "IP = ? COLLATE BINARY"),
                       location))
        return false;
    for (OutboxSpan& span : spans) {
        bindValues(end, {span.terminal, span.from, span.terminal});
        if (!execLogged(end, location) || !end.next())
            return false;
        span.present = end.value(0).toLongLong() > 0;
        span.to = end.value(1).toString();
        end.finish();
    }
    return true;
}

bool CentralOutbox::readReceipts(int limit, QVector<OutboxReceipts>& receipts)
{
    QSqlQuery entries(m_db);
    if (!prepareLogged(entries, QStringLiteral("SELECT Datum, Stunde, Version FROM tblZentraleKassenbons LIMIT ?"),
                       location))
        return false;
    entries.addBindValue(limit);
    if (!execLogged(entries, location))
        return false;
    while (entries.next())
        receipts.append({entries.value(0).toString(), entries.value(1).toInt(), entries.value(2).toLongLong()});
    entries.finish();
    QSqlQuery row(m_db);
    if (!prepareLogged(row, QStringLiteral("SELECT Bons, Umsatz FROM tblKassenbons WHERE Datum = ? AND Stunde = ?"),
                       location))
        return false;
    for (OutboxReceipts& hour : receipts) {
        bindValues(row, {hour.datum, hour.stunde});
        if (!execLogged(row, location))
            return false;
        hour.present = row.next();
        if (hour.present) {
            hour.bons = row.value(0).toLongLong();
            hour.umsatz = row.value(1);
        }
        row.finish();
    }
    return true;
}

bool CentralOutbox::confirm(const OutboxBatch& batch)
{
    if (!beginImmediate(m_db, location))
        return false;
    QSqlQuery hour(m_db);
    QSqlQuery event(m_db);
    QSqlQuery span(m_db);
    QSqlQuery tills(m_db);
    bool ok = prepareLogged(hour,
                            QStringLiteral("DELETE FROM tblZentraleStunden WHERE IP = ? AND Eingang = ? AND "
                                           "Datum = ? AND Stunde = ? AND Version = ?"),
                            location) &&
              prepareLogged(event,
                            QStringLiteral("DELETE FROM tblZentraleEreignisse WHERE Terminal = ? AND Eingang = ? "
                                           "AND Datum = ? AND Grund = ? AND Version = ?"),
                            location) &&
              prepareLogged(span,
                            QStringLiteral("DELETE FROM tblZentraleZaehlzeiten WHERE IP = ? AND Von = ? AND "
                                           "Version = ?"),
                            location) &&
              prepareLogged(tills,
                            QStringLiteral("DELETE FROM tblZentraleKassenbons WHERE Datum = ? AND Stunde = ? AND "
                                           "Version = ?"),
                            location);
    for (const OutboxHour& sent : batch.hours) {
        bindValues(hour, {sent.ip, sent.eingang, sent.datum, sent.stunde, sent.version});
        ok = ok && execLogged(hour, location);
    }
    for (const OutboxEvent& sent : batch.events) {
        bindValues(event, {sent.terminal, sent.eingang, sent.datum, sent.grund, sent.version});
        ok = ok && execLogged(event, location);
    }
    for (const OutboxSpan& sent : batch.spans) {
        bindValues(span, {sent.terminal, sent.from, sent.version});
        ok = ok && execLogged(span, location);
    }
    for (const OutboxReceipts& sent : batch.receipts) {
        bindValues(tills, {sent.datum, sent.stunde, sent.version});
        ok = ok && execLogged(tills, location);
    }
    if (!ok) {
        rollback(m_db);
        return false;
    }
    return commit(m_db, location);
}

qint64 CentralOutbox::pendingCount()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM tblZentraleStunden) + "
                                   "(SELECT COUNT(*) FROM tblZentraleEreignisse) + "
                                   "(SELECT COUNT(*) FROM tblZentraleZaehlzeiten) + "
                                   "(SELECT COUNT(*) FROM tblZentraleKassenbons)")) ||
        !query.next())
        return -1;
    return query.value(0).toLongLong();
}
