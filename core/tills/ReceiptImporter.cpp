/*
 * Turns a parsed till export into rows of tblKassenbons and reports the outcome as a result
 * struct. importFile reads and parses the file, importReceipts turns away bad or empty input
 * before a database is opened, and store runs the SQL on a connection opened for that one import.
 * Errors travel as text: an empty string means success, and each step in store runs only while the
 * text is still empty.
 */
#include "core/tills/ReceiptImporter.h"

#include "core/storage/Database.h"
#include "core/support/DateValues.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace {

const QString location = QStringLiteral(" ReceiptImporter ");

// Counts stay 0 and both dates invalid, so summary() has something to say only when ok() is true.
ReceiptImportResult failed(const QStringList& errors)
{
    ReceiptImportResult result;
    result.errors = errors;
    return result;
}

// SQLITE_BUSY: another program kept the write lock beyond the busy timeout.
QString failureText(const QSqlError& error)
{
    // The driver hands out the native code as text, hence the comparison with a string.
    if (error.nativeErrorCode() == QLatin1String("5"))
        return databaseInUseText;
    return QStringLiteral("Die Kassendaten konnten nicht gespeichert werden: ") + error.databaseText();
}

// Runs a prepared statement; its failure as the user's text.
QString execute(QSqlQuery& query, const QVariantList& values)
{
    // store runs one prepared query once per day or hour, so the values are bound anew before each
    // run.
    bindValues(query, values);
    if (query.exec())
        return QString();
    logFailedStatement(location, query.lastError().text(), query.lastError().nativeErrorCode().toInt());
    return failureText(query.lastError());
}

QString runStatement(QSqlDatabase& db, const QString& statement, const QVariantList& values = {})
{
    QSqlQuery query(db);
    if (!query.prepare(statement))
        return failureText(query.lastError());
    return execute(query, values);
}

// Cents become a decimal amount, 1250 giving 12.5. A missing turnover becomes a typed null, stored
// as NULL and so distinct from a real 0.
QVariant turnoverValue(const ReceiptHour& hour)
{
    if (!hour.turnoverCents)
        return QVariant(QMetaType(QMetaType::Double));
    return double(*hour.turnoverCents) / 100;
}

} // namespace

QString ReceiptImportResult::summary() const
{
    return QStringLiteral("%1 Stunden mit %2 Bons importiert (%3 bis %4).")
        .arg(hours)
        .arg(receipts)
        .arg(shortDate(first), shortDate(last));
}

ReceiptImporter::ReceiptImporter(QString databasePath) : m_databasePath(std::move(databasePath)) {}

ReceiptImportResult ReceiptImporter::importFile(const QString& csvPath) const
{
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly))
        return failed({QStringLiteral("Die Datei ") + csvPath + QStringLiteral(" lässt sich nicht lesen: ") +
                       file.errorString()});
    return importReceipts(ReceiptCsvParser::parse(file.readAll()));
}

ReceiptImportResult ReceiptImporter::importReceipts(const ParsedReceipts& parsed) const
{
    if (!parsed.ok())
        return failed(parsed.errors);
    if (parsed.hours.isEmpty())
        return failed({QStringLiteral("Die Datei enthält keine Bons.")});
    // Qt finds connections by name and ties each to the thread that opened it, so the name carries
    // both the importer and the thread.
    const QString connectionName =
        QStringLiteral("kassendaten-%1-%2").arg(quintptr(this)).arg(quintptr(QThread::currentThreadId()));
    // store's database handle and queries are destroyed when it returns, on its error paths too;
    // Qt wants none in use when a connection is removed.
    const QString error = store(parsed, connectionName);
    closeDatabase(connectionName);
    if (!error.isEmpty())
        return failed({error});
    ReceiptImportResult result;
    result.hours = int(parsed.hours.size());
    for (const ReceiptHour& hour : parsed.hours)
        result.receipts += hour.receipts;
    // Relies on the hours being sorted by day and not empty, which the check above ensures.
    result.first = parsed.hours.constFirst().day;
    result.last = parsed.hours.constLast().day;
    return result;
}

QString ReceiptImporter::store(const ParsedReceipts& parsed, const QString& connectionName) const
{
    OpenedDatabase opened = openDatabase(m_databasePath, connectionName, OpenMode::ReadWrite);
    if (!opened.ok())
        return opened.error;
    QSqlDatabase& db = opened.db;
    // IMMEDIATE takes the write lock at once, so a busy database shows here, before anything is
    // changed. If it fails there is no transaction to roll back, hence the plain return.
    QString error = runStatement(db, QStringLiteral("BEGIN IMMEDIATE"));
    if (!error.isEmpty())
        return error;
    if (!createReceiptTable(db, location))
        error = QStringLiteral("Die Tabelle tblKassenbons ließ sich nicht anlegen.");
    QSqlQuery clear(db);
    QSqlQuery insert(db);
    // If the first prepare fails the second is not tried, so whichever query holds a valid error
    // is the one to report.
    if (error.isEmpty() &&
        (!clear.prepare(QStringLiteral("DELETE FROM tblKassenbons WHERE Datum = ?")) ||
         !insert.prepare(QStringLiteral("INSERT INTO tblKassenbons(Datum, Stunde, Bons, Umsatz) VALUES(?, ?, ?, ?)"))))
        error = failureText(clear.lastError().isValid() ? clear.lastError() : insert.lastError());
    // Every day is cleared before the first insert. Deleting between inserts could remove hours
    // just written: with 9 and 10 o'clock of one day, the second delete would take the first row
    // along.
    const QVector<QDate> days = parsed.days();
    for (int i = 0; error.isEmpty() && i < days.size(); ++i)
        error = execute(clear, {dayValue(days.at(i))});
    for (int i = 0; error.isEmpty() && i < parsed.hours.size(); ++i) {
        const ReceiptHour& hour = parsed.hours.at(i);
        error = execute(insert, {dayValue(hour.day), hour.hour, hour.receipts, turnoverValue(hour)});
    }
    // COMMIT can fail as well; its error then leads to the rollback below like that of any earlier
    // step.
    if (error.isEmpty())
        error = runStatement(db, QStringLiteral("COMMIT"));
    if (!error.isEmpty())
        rollback(db);
    return error;
}
