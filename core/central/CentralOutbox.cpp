/*
 * Remembers in the local SQLite file which hours, events, counting spans and receipt hours still
 * have to go to the central server. Triggers on the four source tables note the key of a changed
 * row, not its values, and repeated changes to a key raise the version of its one entry. read
 * fetches keys with their versions and looks up the current values; once these are sent, confirm
 * deletes the entries whose version is still the same. install has to run before both, and remove
 * takes triggers and tables away again.
 */
#include "core/central/CentralOutbox.h"

#include "core/storage/Database.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

const QString location = QStringLiteral(" CentralOutbox ");

// The primary key allows one entry per hour, and the upserts below rely on it for their conflict.
// Version starts at 1 and rises with each further note.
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
// Holds the target the outbox was last filled for; install compares it to notice a change.
const QString createTarget = QStringLiteral("CREATE TABLE IF NOT EXISTS tblZentraleZiel(Ziel VARCHAR(255))");
// Counting an event key reads tblSabotage by time.
const QString createEventIndex = QStringLiteral("CREATE INDEX IF NOT EXISTS idxSabotageDatum ON tblSabotage(Datum)");

// Notes the key of the row a trigger sees (NEW or OLD) in the hour outbox.
QString noteHour(const char* row)
{
    const QString r = QLatin1String(row);
    // Rows with a NULL in the key are left out: SQLite treats NULLs in such a primary key as
    // distinct, so the conflict would not arise, and the lookup's "= ?" would not find them.
    return QStringLiteral("INSERT INTO tblZentraleStunden(IP, Eingang, Datum, Stunde) SELECT %1.IP, %1.Eingang, "
                          "%1.Datum, %1.Stunde WHERE %1.IP IS NOT NULL AND %1.Eingang IS NOT NULL AND %1.Datum "
                          "IS NOT NULL AND %1.Stunde IS NOT NULL ON CONFLICT(IP, Eingang, Datum, Stunde) DO UPDATE "
                          "SET Version = Version + 1;")
        .arg(r);
}

// arg replaces each %1 at once, so "OLD" gives OLD.Terminal, OLD.Eingang and so on. The closing
// semicolon lets two notes be joined in one trigger body.
QString noteEvent(const char* row)
{
    const QString r = QLatin1String(row);
    return QStringLiteral("INSERT INTO tblZentraleEreignisse(Terminal, Eingang, Datum, Grund) SELECT %1.Terminal, "
                          "%1.Eingang, %1.Datum, %1.Grund WHERE 1 ON CONFLICT(Terminal, Eingang, Datum, Grund) "
                          "DO UPDATE SET Version = Version + 1;")
        .arg(r);
}

// Bis is not part of the key: when the end of a span moves, the entry's version rises and the
// lookup brings the new end.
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

// The parts of one CREATE TRIGGER statement, put together in createOutbox.
struct Trigger {
    const char* name;
    const char* table;
    const char* when;
    // One or two complete statements, each with its semicolon, as SQLite wants them between BEGIN
    // and END.
    QString body;
};

// An update notes the old and the new key, because it may move a row: when Stunde goes from 9 to
// 10, hour 9 has to be looked up again as well as hour 10. With the key unchanged both notes meet
// in one entry, which then starts at version 2. The names share the prefix trgZentrale, by which
// triggersComplete counts them and remove looks for them.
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
// WHERE 1 filters nothing. SQLite needs a WHERE here to tell the ON of the upsert from the ON of a
// join.
const QString enqueueAllEvents =
    QStringLiteral("INSERT INTO tblZentraleEreignisse(Terminal, Eingang, Datum, Grund) SELECT DISTINCT Terminal, "
                   "Eingang, Datum, Grund FROM tblSabotage WHERE 1 ON CONFLICT(Terminal, Eingang, Datum, Grund) "
                   "DO UPDATE SET Version = Version + 1");
// COLLATE BINARY makes DISTINCT keep spellings apart that differ in case, whatever the column's
// own collation is.
const QString enqueueAllSpans =
    QStringLiteral("INSERT INTO tblZentraleZaehlzeiten(IP, Von) SELECT DISTINCT IP COLLATE BINARY, Von FROM "
                   "tblZaehlzeit WHERE 1 ON CONFLICT(IP, Von) DO UPDATE SET Version = Version + 1");

const QString enqueueAllReceipts =
    QStringLiteral("INSERT INTO tblZentraleKassenbons(Datum, Stunde) SELECT Datum, Stunde FROM tblKassenbons "
                   "WHERE 1 ON CONFLICT(Datum, Stunde) DO UPDATE SET Version = Version + 1");

// What remove drops; a new outbox table has to be entered here too.
const QStringList outboxTables = {QStringLiteral("tblZentraleStunden"), QStringLiteral("tblZentraleEreignisse"),
                                  QStringLiteral("tblZentraleZaehlzeiten"), QStringLiteral("tblZentraleKassenbons"),
                                  QStringLiteral("tblZentraleZiel")};

// Compares the number of triggers carrying the prefix with the twelve of the list, not their
// bodies. A failed query counts as incomplete, which sends install on to create them.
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

// Gives an empty text when the table is missing or has no row, as before the first install.
QString storedTarget(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT Ziel FROM tblZentraleZiel")) || !query.next())
        return QString();
    return query.value(0).toString();
}

// Runs in the transaction of install; a false return leaves the undoing to its rollback. The
// tables, indexes and triggers use IF NOT EXISTS, so what is there already stays. After the first
// failure the chained conditions skip the remaining statements.
bool createOutbox(QSqlDatabase& db, const QString& target)
{
    // The source tables come first, since SQLite creates no trigger on a table that is missing.
    bool ok = createNewSabotageTable(db) && createCountingSpanTable(db, location) && createReceiptTable(db, location) &&
              execStatement(db, createHours, location) && execStatement(db, createEvents, location) &&
              execStatement(db, createSpans, location) && execStatement(db, createReceipts, location) &&
              execStatement(db, createTarget, location) && execStatement(db, createEventIndex, location);
    for (const Trigger& trigger : triggers()) {
        // Gives for example CREATE TRIGGER IF NOT EXISTS trgZentraleSabotageNeu AFTER INSERT ON
        // tblSabotage BEGIN ... END.
        ok = ok && execStatement(db,
                                 QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 %2 ON %3 BEGIN %4 END")
                                     .arg(QLatin1String(trigger.name), QLatin1String(trigger.when),
                                          QLatin1String(trigger.table), trigger.body),
                                 location);
    }
    // Rows older than the triggers were never noted, and a new target has none of them, so every
    // existing key is entered now. Entries already waiting just get a higher version. Emptying the
    // target table first keeps it at one row.
    ok = ok && execStatement(db, enqueueAllHours, location) && execStatement(db, enqueueAllEvents, location) &&
         execStatement(db, enqueueAllSpans, location) && execStatement(db, enqueueAllReceipts, location) &&
         execStatement(db, QStringLiteral("DELETE FROM tblZentraleZiel"), location);
    QSqlQuery record(db);
    if (!ok || !prepareLogged(record, QStringLiteral("INSERT INTO tblZentraleZiel(Ziel) VALUES(?)"), location))
        return false;
    record.addBindValue(target);
    return execLogged(record, location);
}

// One kind of outbox entry: how it is read from its outbox table, looked up in the store for its
// current local values, and dropped once sent unless its version changed meanwhile.
template <typename Entry> struct OutboxKind {
    // Its column order is what fromRow reads by index.
    QString entries; // its outbox table, LIMIT ?
    Entry (*fromRow)(const QSqlQuery& row);
    QString lookup;
    // The values in the order of the lookup's placeholders, which may differ from the order in the
    // outbox table.
    QVariantList (*lookupKey)(const Entry& entry);
    // Takes the lookup's answer; false when it gave no row where one must come.
    bool (*takeLookup)(QSqlQuery& answer, Entry& entry);
    QString drop;
    // Ends with the version read, so that an entry changed since then is not matched.
    QVariantList (*dropKey)(const Entry& entry);
};

// The NOCASE terms use the hour index; the BINARY ones keep the exact spelling.
const OutboxKind<OutboxHour> hourKind{
    QStringLiteral("SELECT IP, Eingang, Datum, Stunde, Version FROM tblZentraleStunden LIMIT ?"),
    [](const QSqlQuery& row) {
        return OutboxHour{row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                          row.value(3).toInt(), row.value(4).toLongLong()};
    },
    QStringLiteral("SELECT COUNT(*), SUM(Haeufigkeit) FROM tblstatistik WHERE IP = ? AND Eingang = ? AND Datum = ? "
                   "AND Stunde = ? AND IP = ? COLLATE BINARY AND Eingang = ? COLLATE BINARY"),
    [](const OutboxHour& hour) {
        // IP and Eingang are bound twice, first for the terms that use the index and then for
        // those that compare the exact spelling.
        return QVariantList{hour.ip, hour.eingang, hour.datum, hour.stunde, hour.ip, hour.eingang};
    },
    [](QSqlQuery& answer, OutboxHour& hour) {
        // An aggregate without GROUP BY answers with one row even when nothing matches, so a
        // missing row means a failure.
        if (!answer.next())
            return false;
        // The number of rows tells a deleted hour from one that counted 0. Two rows of 12 and 5
        // give present and 17; no row gives not present, and the NULL sum becomes 0.
        hour.present = answer.value(0).toLongLong() > 0;
        hour.total = answer.value(1).toLongLong();
        return true;
    },
    QStringLiteral("DELETE FROM tblZentraleStunden WHERE IP = ? AND Eingang = ? AND Datum = ? AND Stunde = ? AND "
                   "Version = ?"),
    [](const OutboxHour& hour) {
        return QVariantList{hour.ip, hour.eingang, hour.datum, hour.stunde, hour.version};
    }};

// The number of identical rows is the value here. Three equal events give 3; when one is deleted,
// its trigger notes the key again and the next lookup gives 2. A count of 0 says that none is
// left.
const OutboxKind<OutboxEvent> eventKind{
    QStringLiteral("SELECT Terminal, Eingang, Datum, Grund, Version FROM tblZentraleEreignisse LIMIT ?"),
    [](const QSqlQuery& row) {
        return OutboxEvent{row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                           row.value(3).toString(), row.value(4).toLongLong()};
    },
    QStringLiteral("SELECT COUNT(*) FROM tblSabotage WHERE Datum = ? AND Terminal = ? AND Eingang = ? AND Grund = ?"),
    [](const OutboxEvent& event) {
        // Datum comes first here, as in the lookup's WHERE; the key for dropping starts with
        // Terminal.
        return QVariantList{event.datum, event.terminal, event.eingang, event.grund};
    },
    [](QSqlQuery& answer, OutboxEvent& event) {
        if (!answer.next())
            return false;
        event.count = answer.value(0).toLongLong();
        return true;
    },
    QStringLiteral("DELETE FROM tblZentraleEreignisse WHERE Terminal = ? AND Eingang = ? AND Datum = ? AND Grund = ? "
                   "AND Version = ?"),
    [](const OutboxEvent& event) {
        return QVariantList{event.terminal, event.eingang, event.datum, event.grund, event.version};
    }};

// Several rows with the same terminal and start are taken as one span with the largest Bis. When
// the span was deleted, present is false and the end is an empty text.
const OutboxKind<OutboxSpan> spanKind{
    QStringLiteral("SELECT IP, Von, Version FROM tblZentraleZaehlzeiten LIMIT ?"),
    [](const QSqlQuery& row) {
        return OutboxSpan{row.value(0).toString(), row.value(1).toString(), row.value(2).toLongLong()};
    },
    QStringLiteral("SELECT COUNT(*), MAX(Bis) FROM tblZaehlzeit WHERE IP = ? AND Von = ? AND IP = ? COLLATE BINARY"),
    [](const OutboxSpan& span) {
        return QVariantList{span.terminal, span.from, span.terminal};
    },
    [](QSqlQuery& answer, OutboxSpan& span) {
        if (!answer.next())
            return false;
        span.present = answer.value(0).toLongLong() > 0;
        span.to = answer.value(1).toString();
        return true;
    },
    QStringLiteral("DELETE FROM tblZentraleZaehlzeiten WHERE IP = ? AND Von = ? AND Version = ?"),
    [](const OutboxSpan& span) {
        return QVariantList{span.terminal, span.from, span.version};
    }};

// Reads the row itself instead of an aggregate, so unlike the other kinds a lookup without a row
// is a valid answer here.
const OutboxKind<OutboxReceipts> receiptsKind{
    QStringLiteral("SELECT Datum, Stunde, Version FROM tblZentraleKassenbons LIMIT ?"),
    [](const QSqlQuery& row) {
        return OutboxReceipts{row.value(0).toString(), row.value(1).toInt(), row.value(2).toLongLong()};
    },
    QStringLiteral("SELECT Bons, Umsatz FROM tblKassenbons WHERE Datum = ? AND Stunde = ?"),
    [](const OutboxReceipts& hour) {
        return QVariantList{hour.datum, hour.stunde};
    },
    [](QSqlQuery& answer, OutboxReceipts& hour) {
        // No row: the hour was deleted.
        hour.present = answer.next();
        if (hour.present) {
            hour.bons = answer.value(0).toLongLong();
            // Handed on as the QVariant read, without conversion to a number.
            hour.umsatz = answer.value(1);
        }
        return true;
    },
    QStringLiteral("DELETE FROM tblZentraleKassenbons WHERE Datum = ? AND Stunde = ? AND Version = ?"),
    [](const OutboxReceipts& hour) {
        return QVariantList{hour.datum, hour.stunde, hour.version};
    }};

// Reads up to limit keys into memory and then looks up their values one by one with a single
// prepared statement. The limit counts per kind, so with 100 a batch holds at most 400 entries.
// One failed lookup fails the whole read.
template <typename Entry>
bool readKind(const QSqlDatabase& db, int limit, const OutboxKind<Entry>& kind, QVector<Entry>& entries)
{
    QSqlQuery rows(db);
    if (!prepareLogged(rows, kind.entries, location))
        return false;
    rows.addBindValue(limit);
    if (!execLogged(rows, location))
        return false;
    while (rows.next())
        entries.append(kind.fromRow(rows));
    // Ends the reading of the outbox table before the lookups start.
    rows.finish();
    QSqlQuery lookup(db);
    if (!prepareLogged(lookup, kind.lookup, location))
        return false;
    for (Entry& entry : entries) {
        bindValues(lookup, kind.lookupKey(entry));
        if (!execLogged(lookup, location) || !kind.takeLookup(lookup, entry))
            return false;
        // Releases the answer so that the statement can take the next key's values.
        lookup.finish();
    }
    return true;
}

// An entry read at version 3 and changed before the confirmation stands at 4, so its DELETE
// matches no row. That is no error: the entry stays and goes again with its new values.
template <typename Entry>
bool confirmKind(const QSqlDatabase& db, const OutboxKind<Entry>& kind, const QVector<Entry>& sent)
{
    QSqlQuery drop(db);
    if (!prepareLogged(drop, kind.drop, location))
        return false;
    for (const Entry& entry : sent) {
        bindValues(drop, kind.dropKey(entry));
        if (!execLogged(drop, location))
            return false;
    }
    return true;
}

} // namespace

CentralOutbox::CentralOutbox(const QSqlDatabase& db) : m_db(db) {}

// With the triggers complete and the target unchanged, nothing is written. Otherwise the outbox is
// set up and filled in one transaction, so a failure leaves neither triggers without tables nor a
// new target without its entries.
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
    // Asks first whether anything is there, so a file without an outbox is not written to. If the
    // question itself fails, the removal goes ahead, as IF EXISTS copes with what is missing.
    QSqlQuery present(db);
    if (present.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'trgZentrale%' OR name "
                                    "LIKE 'tblZentrale%'")) &&
        present.next() && present.value(0).toInt() == 0)
        return true;
    // Ends the read before the schema changes: SQLite refuses to drop a table while a query is
    // still active on the connection.
    present.finish();
    if (!beginImmediate(db, location))
        return false;
    bool ok = true;
    // Triggers and tables go in the same transaction. A trigger left without its outbox table
    // would make writes to its source table fail.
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

// Up to limit entries per kind are returned; an empty batch with true means that nothing waits.
// After false the batch may be partly filled and must not be used.
bool CentralOutbox::read(int limit, OutboxBatch& batch)
{
    batch = {};
    // One snapshot: versions and sums belong together.
    if (!execStatement(m_db, QStringLiteral("BEGIN"), location))
        return false;
    const bool ok = readKind(m_db, limit, hourKind, batch.hours) && readKind(m_db, limit, eventKind, batch.events) &&
                    readKind(m_db, limit, spanKind, batch.spans) && readKind(m_db, limit, receiptsKind, batch.receipts);
    if (!ok) {
        rollback(m_db);
        return false;
    }
    return commit(m_db, location);
}

// Belongs after the server has taken the batch, and needs the versions as read filled them. If it
// fails or is never reached, the entries stay and are sent again; they carry current values, not
// differences.
bool CentralOutbox::confirm(const OutboxBatch& batch)
{
    if (!beginImmediate(m_db, location))
        return false;
    const bool ok = confirmKind(m_db, hourKind, batch.hours) && confirmKind(m_db, eventKind, batch.events) &&
                    confirmKind(m_db, spanKind, batch.spans) && confirmKind(m_db, receiptsKind, batch.receipts);
    if (!ok) {
        rollback(m_db);
        return false;
    }
    return commit(m_db, location);
}

// Counts waiting keys, not single changes: an hour changed five times counts once. -1 means the
// count failed, for instance because the outbox tables do not exist.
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
