#pragma once

#include "core/storage/SqliteStatement.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// The hour a row of tblstatistik counts: terminal name (IP), input name (Eingang), day (Datum)
// and hour (Stunde).
struct HourKey {
    QString ip;
    QString eingang;
    QDate datum;
    int stunde = 0;
};

// Adds passages to the rows of an hour. Every stored count stays within the 16-bit range that
// files and both programs rely on: what a row has no room for goes into further rows of the same
// hour, so the hour's sum is exact. Runs inside the caller's write transaction; the queries are
// prepared once per connection. A failure is logged under the location; without one the caller
// reports lastError() itself.
class HourRows {
public:
    static constexpr int maxRowCount = 32767;

    HourRows(const QSqlDatabase& db, const QString& location);

    enum class Result {
        Added,       // onto rows the hour had already
        StartedHour, // the hour had no row before
        Failed,      // logged under the location; the caller rolls back
    };

    // Adds n > 0 passages. Rows are filled in rowid order, each at most once; a negative stored
    // count counts as 0 before adding, and a row above the range is left as it is.
    Result add(const HourKey& hour, qint64 n);
    QSqlError lastError() const { return m_lastError; }

private:
    struct StoredRow {
        qint64 rowId;
        qint64 count;
    };
    bool readRows(const HourKey& hour, QVector<StoredRow>& rows);
    bool update(qint64 rowId, qint64 count);
    bool insert(const HourKey& hour, qint64 count);

    bool failed(const SqliteStatement& statement);

    SqliteStatement m_find;
    SqliteStatement m_update;
    SqliteStatement m_insert;
    QSqlError m_lastError;
};
