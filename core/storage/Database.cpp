#include "core/storage/Database.h"

#include "core/support/DateValues.h"
#include "core/support/Logs.h"
#include "core/support/ProgramDir.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <algorithm>
#include <atomic>

namespace {

// The layout of the two tables, kept here only.
const QString createStatistik =
    QStringLiteral("CREATE TABLE tblstatistik(IP VARCHAR(50) COLLATE NOCASE, Eingang VARCHAR(50) COLLATE NOCASE, "
                   "Datum DATE, Stunde SMALLINT, Haeufigkeit SMALLINT, Korrektur VARCHAR(255))");
const QString createHourIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS idxStatistikStunde ON tblstatistik(IP, Eingang, Datum, Stunde)");
// Day ranges; it also carries input and count, so period sums read the index alone.
const QString createDayIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS idxStatistikTag ON tblstatistik(Datum, Eingang, Haeufigkeit)");
const QString createSabotage =
    QStringLiteral("CREATE TABLE tblSabotage(") + QStringLiteral("Terminal   VARCHAR(20)  NOT NULL,") +
    QStringLiteral("Eingang   VARCHAR(20)  NOT NULL,") + QStringLiteral("Datum DATETIME      NOT NULL,") +
    QStringLiteral("Grund  VARCHAR(40)  NOT NULL)");
// Lines of offline logs already booked while the terminal still holds them, so that a log
// whose deletion failed is never booked twice.
const QString createOfflineBooked = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS tblOfflineGebucht(Adresse VARCHAR(50) COLLATE NOCASE, Zeile VARCHAR(255))");
// Which version of the terminal's file those lines came from (modification time and size) and
// whether its deletion was sent without the terminal's answer being known yet.
const QString createOfflineFile =
    QStringLiteral("CREATE TABLE IF NOT EXISTS tblOfflineDatei(Adresse VARCHAR(50) COLLATE NOCASE PRIMARY KEY, "
                   "Kennung VARCHAR(50), Loeschung INTEGER)");
// When each terminal was counting (its link online, or hours booked from its offline log), keyed
// by the name its rows of tblstatistik carry; the time between its spans it did not count.
const QString createCountingSpans =
    QStringLiteral("CREATE TABLE IF NOT EXISTS tblZaehlzeit(IP VARCHAR(50) COLLATE NOCASE NOT NULL, "
                   "Von DATETIME NOT NULL, Bis DATETIME NOT NULL)");
const QString createCountingSpanIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS idxZaehlzeit ON tblZaehlzeit(IP, Von)");
// Receipts of the tills per day and hour as imported; Umsatz NULL where the till gave no turnover.
const QString createReceipts =
    QStringLiteral("CREATE TABLE IF NOT EXISTS tblKassenbons(Datum DATE NOT NULL, Stunde SMALLINT NOT NULL, "
                   "Bons INTEGER NOT NULL, Umsatz DOUBLE, PRIMARY KEY(Datum, Stunde))");
// Audits of a door ("Zählprüfung"): hand and station counts per direction over the same minutes.
const QString createAudits = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS tblZaehlpruefung(Nr INTEGER PRIMARY KEY, Beginn DATETIME NOT NULL, "
    "Ende DATETIME NOT NULL, Terminal VARCHAR(50) COLLATE NOCASE NOT NULL, Adresse VARCHAR(50), "
    "EingangEin VARCHAR(50) COLLATE NOCASE NOT NULL, EingangAus VARCHAR(50) COLLATE NOCASE NOT NULL, "
    "HandEin INTEGER NOT NULL, HandAus INTEGER NOT NULL, StationEin INTEGER NOT NULL, StationAus INTEGER NOT NULL, "
    "GenauigkeitEin REAL, GenauigkeitAus REAL)");
// The correction factors fitted from those audits, rewritten with every change of them; the
// evaluations multiply an input's hour rows by Basis + Steigung × (the door's people per minute in
// that hour, held within RateVon..RateBis). tblstatistik itself is never corrected.
const QString createCorrectionFactors =
    QStringLiteral("CREATE TABLE IF NOT EXISTS tblKorrekturfaktor(IP VARCHAR(50) COLLATE NOCASE NOT NULL, "
                   "Eingang VARCHAR(50) COLLATE NOCASE NOT NULL, Partner VARCHAR(50) COLLATE NOCASE NOT NULL, "
                   "Basis REAL NOT NULL, Steigung REAL NOT NULL, RateVon REAL NOT NULL, RateBis REAL NOT NULL, "
                   "Pruefungen INTEGER NOT NULL, PRIMARY KEY (IP, Eingang))");
const QString addEingang = QStringLiteral("ALTER TABLE tblstatistik ADD COLUMN Eingang VARCHAR(50) COLLATE NOCASE");

// The current layout has six columns; a count of five is taken to mean that Eingang is missing.
constexpr int oldLayoutColumns = 5;

// IF NOT EXISTS lets this run again on a database that has the indexes. It goes by the index name
// alone: an index whose columns change here needs a new name, or existing files keep the old one.
bool createIndexes(QSqlDatabase& db, const QString& location)
{
    return execStatement(db, createHourIndex, location) && execStatement(db, createDayIndex, location);
}

// The table has to come first because the indexes refer to it; if it fails, the index statements
// are not tried and log no follow-up errors.
bool createStatistikLayout(QSqlDatabase& db)
{
    const QString location = QStringLiteral(" Public Sub openDatabase ");
    return execStatement(db, createStatistik, location) && createIndexes(db, location);
}

// The results are ignored because the database also works without these settings; a failure is
// still logged and counted. WAL mode is stored in the file and lets readers continue while one
// connection writes. The other two settings belong to the connection and have to be made at each
// opening.
void tuneConnection(QSqlDatabase& db)
{
    const QString location = QStringLiteral(" Public Sub openDatabase ");
    execStatement(db, QStringLiteral("PRAGMA journal_mode=WAL"), location);
    // In WAL mode NORMAL syncs at checkpoints instead of at each commit. A power failure may cost
    // the last commits but does not damage the file.
    execStatement(db, QStringLiteral("PRAGMA synchronous=NORMAL"), location);
    // After a checkpoint the log starts over and is cut back to this size instead of keeping its
    // largest.
    execStatement(db, QStringLiteral("PRAGMA journal_size_limit=1048576"), location);
}

// A file that is no SQLite database opens fine and fails at its first statement.
enum class Readability { Readable, Busy, Unreadable };

Readability readability(QSqlDatabase& db)
{
    if (!db.open())
        return Readability::Unreadable;
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")))
        return Readability::Readable;
    // SQLITE_BUSY, SQLITE_LOCKED: another program holds the file, which is not broken for that.
    const QString code = probe.lastError().nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6") ? Readability::Busy : Readability::Unreadable;
}

} // namespace

// SQLite ignores case in table names but lists them as they were written at creation, so an exact
// comparison would miss a table created as TBLSTATISTIK.
bool hasTable(const QSqlDatabase& db, const QString& table)
{
    const QStringList tables = db.tables();
    return std::any_of(tables.cbegin(), tables.cend(),
                       [&](const QString& name) { return name.compare(table, Qt::CaseInsensitive) == 0; });
}

QString databaseFile()
{
    return programFile(QStringLiteral("tallero.mdb"));
}

QString databaseWriteProblem(const QString& path)
{
    const bool existed = QFileInfo::exists(path);
    const QFileInfo file(path);
    const QFileInfo directory(file.absolutePath());
    // isDir() is false for a missing path as well as for a plain file, so the file has to be told
    // apart first, or the next check would call it a missing directory.
    if (directory.exists() && !directory.isDir())
        return directory.filePath() + QStringLiteral(", der Ort der Datenbank ") + path +
               QStringLiteral(", ist eine Datei und kein Verzeichnis.");
    if (!directory.isDir())
        return QStringLiteral("Das Verzeichnis ") + directory.filePath() + QStringLiteral(" der Datenbank ") + path +
               QStringLiteral(" ist nicht vorhanden.");
    // A writable file is not enough: SQLite creates its journal or its -wal and -shm files beside
    // the database.
    if (!directory.isWritable())
        return QStringLiteral("Die Datenbank ") + path +
               (existed ? QStringLiteral(" kann nicht beschrieben werden")
                        : QStringLiteral(" fehlt und kann nicht angelegt werden")) +
               QStringLiteral(": das Verzeichnis ") + directory.filePath() + QStringLiteral(" ist schreibgeschützt.");
    if (existed && !file.isWritable())
        return QStringLiteral("Die Datenbank ") + path + QStringLiteral(" ist schreibgeschützt.");
    return {};
}

OpenedDatabase openDatabase(const QString& path, const QString& connectionName, OpenMode mode, int busyTimeoutMs)
{
    OpenedDatabase opened;
    const bool existed = QFileInfo::exists(path);
    if (!existed && mode == OpenMode::ReadOnly) {
        opened.error = QStringLiteral("Die Datenbank ") + path + QStringLiteral(" wurde nicht gefunden.");
        return opened;
    }
    if (mode == OpenMode::ReadWrite) {
        opened.error = databaseWriteProblem(path);
        if (!opened.ok())
            return opened;
    }
    opened.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    opened.db.setDatabaseName(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    if (mode == OpenMode::ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    opened.db.setConnectOptions(options);
    const Readability readable = readability(opened.db);
    if (readable == Readability::Busy) {
        opened.busy = true;
        opened.error = databaseInUseText;
        return opened;
    }
    if (readable == Readability::Unreadable) {
        opened.error = existed ? QStringLiteral("Die Datei ") + path + QStringLiteral(" ist keine lesbare Datenbank.")
                               : QStringLiteral("Die Datenbank ") + path +
                                     QStringLiteral(" fehlt und konnte nicht angelegt werden.");
        return opened;
    }
    if (mode == OpenMode::ReadWrite)
        tuneConnection(opened.db);
    if (!existed) {
        opened.createdNew = createStatistikLayout(opened.db);
        if (!opened.createdNew)
            opened.error = QStringLiteral("Die Datenbank ") + path + QStringLiteral(" konnte nicht angelegt werden.");
    } else if (!hasTable(opened.db, QStringLiteral("tblstatistik"))) {
        opened.error = QStringLiteral("Die Datei ") + path + QStringLiteral(" enthält keine Tabelle tblstatistik.");
    }
    return opened;
}

void closeDatabase(const QString& connectionName)
{
    {
        // The argument false keeps database() from opening a closed connection just to close it
        // again. The handle lives in an inner block because removeDatabase expects no QSqlDatabase
        // copy to be left; callers likewise have to drop theirs, such as OpenedDatabase::db,
        // beforehand.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

// The column has to be added before the indexes, since both name Eingang. A second call counts six
// columns, skips the ALTER and only makes sure of the indexes.
bool upgradeStatistikTable(QSqlDatabase& db)
{
    const QString location = QStringLiteral(" Public Sub upgradeStatistikTable ");
    if (db.record(QStringLiteral("tblstatistik")).count() == oldLayoutColumns &&
        !execStatement(db, addEingang, location))
        return false;
    // A database supplied without them gets the lookup indexes too.
    return createIndexes(db, location);
}

bool createNewSabotageTable(QSqlDatabase& db)
{
    if (hasTable(db, QStringLiteral("tblSabotage")))
        return true;
    return execStatement(db, createSabotage, QStringLiteral(" Public createNewSabotageTable "));
}

bool insertEvent(QSqlDatabase& db, const QString& terminal, const QString& eingang, const QString& grund,
                 const QString& location)
{
    return insertEventAt(db, terminal, eingang, grund, jetDateNow(), location);
}

bool insertEventAt(QSqlDatabase& db, const QString& terminal, const QString& eingang, const QString& grund,
                   const QString& datum, const QString& location)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO tblSabotage (Terminal,Eingang,Datum,Grund) Values(?,?,?,?)"));
    // The values follow the column list, where Datum stands before Grund, not the order of the
    // parameters.
    query.addBindValue(terminal);
    query.addBindValue(eingang);
    query.addBindValue(datum);
    query.addBindValue(grund);
    return execLogged(query, location);
}

bool insertProgramEvent(QSqlDatabase& db, const QString& grund, const QString& location)
{
    return insertEvent(db, QStringLiteral("alle"), QStringLiteral(""), grund, location);
}

bool createOfflineBookedTable(QSqlDatabase& db, const QString& location)
{
    return execStatement(db, createOfflineBooked, location) && execStatement(db, createOfflineFile, location);
}

bool createCountingSpanTable(QSqlDatabase& db, const QString& location)
{
    return execStatement(db, createCountingSpans, location) && execStatement(db, createCountingSpanIndex, location);
}

bool createReceiptTable(QSqlDatabase& db, const QString& location)
{
    return execStatement(db, createReceipts, location);
}

bool createAuditTables(QSqlDatabase& db, const QString& location)
{
    return execStatement(db, createAudits, location) && execStatement(db, createCorrectionFactors, location);
}

bool saveCountingSpan(QSqlDatabase& db, const QString& terminal, const QDateTime& from, const QDateTime& to,
                      const QString& location)
{
    const QString von = timestampValue(from);
    QSqlQuery extend(db);
    // Whoever wrote the same beginning (an online span, a booked hour) may have counted longer.
    if (!prepareLogged(extend,
                       QStringLiteral("UPDATE tblZaehlzeit SET Bis=CASE WHEN Bis<? THEN ? ELSE Bis END "
                                      "WHERE IP=? AND Von=?"),
                       location))
        return false;
    const QString bis = timestampValue(to);
    bindValues(extend, {bis, bis, terminal, von});
    if (!execLogged(extend, location))
        return false;
    if (extend.numRowsAffected() > 0)
        return true;
    QSqlQuery open(db);
    if (!prepareLogged(open, QStringLiteral("INSERT INTO tblZaehlzeit(IP,Von,Bis) VALUES(?,?,?)"), location))
        return false;
    bindValues(open, {terminal, von, bis});
    return execLogged(open, location);
}

namespace {

// Atomic, so that connections in different threads can count without a lock. Nothing sets it back;
// the failures of a period are the difference between two readings.
std::atomic<qint64> failedStatements{0};

} // namespace

qint64 databaseErrorCount()
{
    return failedStatements;
}

void logFailedStatement(const QString& location, const QString& text, int number)
{
    ++failedStatements;
    logError(location, text, number);
}

bool prepareLogged(QSqlQuery& query, const QString& statement, const QString& location)
{
    if (query.prepare(statement))
        return true;
    logFailedStatement(location, query.lastError().text(), query.lastError().nativeErrorCode().toInt());
    return false;
}

bool execStatement(QSqlDatabase& db, const QString& statement, const QString& location)
{
    QSqlQuery query(db);
    return prepareLogged(query, statement, location) && execLogged(query, location);
}

void bindValues(QSqlQuery& query, const QVariantList& values)
{
    // Positions start at 0 here, but at 1 in SqliteStatement::bind.
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
}

bool execLogged(QSqlQuery& query, const QString& location)
{
    if (query.exec())
        return true;
    const QSqlError error = query.lastError();
    logFailedStatement(location, error.text(), error.nativeErrorCode().toInt());
    return false;
}

// A plain BEGIN takes the write lock only at the first write. A transaction that reads first, as
// HourRows::add does, could then fail as busy because another connection has written in between.
bool beginImmediate(QSqlDatabase& db, const QString& location)
{
    return execStatement(db, QStringLiteral("BEGIN IMMEDIATE"), location);
}

// A COMMIT that fails as busy leaves the transaction open, so the caller has to retry it or call
// rollback.
bool commit(QSqlDatabase& db, const QString& location)
{
    return execStatement(db, QStringLiteral("COMMIT"), location);
}

// The result is deliberately not logged: after some errors SQLite has already rolled back by
// itself, and ROLLBACK then fails for want of a transaction, which would count one failure twice.
void rollback(QSqlDatabase& db)
{
    QSqlQuery query(db);
    query.exec(QStringLiteral("ROLLBACK"));
}
