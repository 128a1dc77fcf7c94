#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <optional>

// The statistics database tallero.mdb: one SQLite file shared by both programs.

QString databaseFile();

// Why the database at path cannot be written (its directory missing, a file, read-only, or the
// file read-only), told before SQLite would call it unreadable; empty when nothing speaks against it.
QString databaseWriteProblem(const QString& path);

// The database holds this table (names compare without regard to case).
bool hasTable(const QSqlDatabase& db, const QString& table);

enum class OpenMode { ReadWrite, ReadOnly };

// Both programs use the file at once; a write of the other waits this long.
constexpr int defaultBusyTimeoutMs = 8000;

inline const QString databaseInUseText =
    QStringLiteral("Die Datenbank wird gerade von einem anderen Programm benutzt – bitte später erneut versuchen.");

struct OpenedDatabase {
    QSqlDatabase db;
    bool createdNew = false; // the file was missing and has been created with the current layout
    bool busy = false;       // another program held the file longer than the busy timeout
    QString error;           // empty on success
    bool ok() const { return error.isEmpty(); }
};

// Opens (read-write: creates when missing) a statistics database under its own connection name.
// Fails with a message when the file is no SQLite database or holds no tblstatistik, or, to be
// written, when its directory is missing or read-only or the file is read-only.
// busyTimeoutMs: how long a statement waits while another program holds the file.
OpenedDatabase openDatabase(const QString& path, const QString& connectionName, OpenMode mode,
                            int busyTimeoutMs = defaultBusyTimeoutMs);
void closeDatabase(const QString& connectionName);

// Adds the column Eingang to a five-column tblstatistik (all rows are kept) and the indexes
// where they are missing.
bool upgradeStatistikTable(QSqlDatabase& db);

// Creates tblSabotage when it is missing.
bool createNewSabotageTable(QSqlDatabase& db);

// Creates the tables of offline-log lines booked but not yet deleted on their terminal and of
// the file versions they came from.
bool createOfflineBookedTable(QSqlDatabase& db, const QString& location);

// Creates tblZaehlzeit, the spans in which each terminal was counting, when it is missing.
bool createCountingSpanTable(QSqlDatabase& db, const QString& location);
// Creates tblZaehlpruefung (the doors' audits) and tblKorrekturfaktor (the factors fitted from
// them) when they are missing.
bool createAuditTables(QSqlDatabase& db, const QString& location);
// Notes that the terminal counted from from to to: the span that began at from ends at to now,
// or a new one is inserted. A failure is logged under location.
bool saveCountingSpan(QSqlDatabase& db, const QString& terminal, const QDateTime& from, const QDateTime& to,
                      const QString& location);

// Creates tblKassenbons, the receipts of the shop's tills per day and hour, when it is missing.
bool createReceiptTable(QSqlDatabase& db, const QString& location);

// The station's one shared database connection (opened at start-up).
inline const QString stationConnectionName = QStringLiteral("conn");

// Event reasons of tblSabotage.
namespace Grund {
inline const QString programmstart = QStringLiteral("Programmstart");
inline const QString programmende = QStringLiteral("Programmende");
inline const QString sabotageGestartet = QStringLiteral("Sabotageversuch gestartet");
inline const QString sabotageGestoppt = QStringLiteral("Sabotageversuch gestoppt");
inline const QString verbindungGetrennt = QStringLiteral("IP Verbindung getrennt");
// Floor events, terminal "Etage n"; the numbers follow the text.
inline const QString belegungKorrigiert = QStringLiteral("Belegung korrigiert");
inline const QString kapazitaetErreicht = QStringLiteral("Kapazität erreicht");
} // namespace Grund

// Inserts one event stamped with the program clock; a failure is logged under location.
bool insertEvent(QSqlDatabase& db, const QString& terminal, const QString& eingang, const QString& grund,
                 const QString& location);
// The same with a timestamp taken when the event happened.
bool insertEventAt(QSqlDatabase& db, const QString& terminal, const QString& eingang, const QString& grund,
                   const QString& datum, const QString& location);
// A program event (terminal "alle", no input).
bool insertProgramEvent(QSqlDatabase& db, const QString& grund, const QString& location);

// Prepares a statement; a failure is written to the error log under location.
bool prepareLogged(QSqlQuery& query, const QString& statement, const QString& location);

// Prepares and runs one statement without values; a failure is logged under location.
bool execStatement(QSqlDatabase& db, const QString& statement, const QString& location);

// A value to bind: NULL when there is none.
inline QVariant nullableValue(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// Binds values to the positional placeholders of a prepared query, in order.
void bindValues(QSqlQuery& query, const QVariantList& values);

// Runs a prepared query; a failure is written to the error log under location.
bool execLogged(QSqlQuery& query, const QString& location);

// Statements that failed since the program started.
qint64 databaseErrorCount();
// Writes a failed statement's error to the error log under location and counts it.
void logFailedStatement(const QString& location, const QString& text, int number);

// Write transactions take the write lock at once (and wait for it up to the busy timeout).
bool beginImmediate(QSqlDatabase& db, const QString& location);
bool commit(QSqlDatabase& db, const QString& location);
void rollback(QSqlDatabase& db);
