/*
 * Books counts into the hourly rows of tblstatistik through three statements prepared once and
 * reused. add reads the rows of the hour, tops them up and inserts new rows for the rest. Since it
 * reads before it writes and may write several rows, it needs the caller's write transaction,
 * which also undoes a partial booking after Failed.
 */
#include "core/storage/HourRows.h"

#include "core/storage/Database.h"
#include "core/support/DateValues.h"

#include <QVector>
#include <algorithm>

HourRows::HourRows(const QSqlDatabase& db, const QString& location)
    : m_find(db,
             "SELECT rowid, Haeufigkeit FROM tblstatistik "
             "WHERE IP=?1 AND Eingang=?2 AND Datum=?3 AND Stunde=?4 ORDER BY rowid",
             location),
      m_update(db, "UPDATE tblstatistik SET Haeufigkeit=?1 WHERE rowid=?2", location),
      m_insert(db, "INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) VALUES(?1,?2,?3,?4,?5)", location)
{
}

// With one row at 32000 and n = 40000, the row takes 767 and becomes full, 39233 are left, and two
// new rows take 32767 and 6466.
HourRows::Result HourRows::add(const HourKey& hour, qint64 n)
{
    QVector<StoredRow> rows;
    if (!readRows(hour, rows))
        return Result::Failed;
    qint64 left = n;
    for (const StoredRow& row : rows) {
        const qint64 stored = std::max<qint64>(0, row.count);
        if (left <= 0 || stored >= maxRowCount)
            continue;
        const qint64 taken = std::min<qint64>(left, maxRowCount - stored);
        if (!update(row.rowId, stored + taken))
            return Result::Failed;
        left -= taken;
    }
    while (left > 0) {
        const qint64 taken = std::min<qint64>(left, maxRowCount);
        if (!insert(hour, taken))
            return Result::Failed;
        left -= taken;
    }
    return rows.isEmpty() ? Result::StartedHour : Result::Added;
}

// Read completely before anything is written.
bool HourRows::readRows(const HourKey& hour, QVector<StoredRow>& rows)
{
    m_find.bind(1, hour.ip);
    m_find.bind(2, hour.eingang);
    // Has to be built the same way as in insert, or the comparison would not find the rows stored
    // there.
    m_find.bind(3, dayValue(hour.datum));
    m_find.bind(4, hour.stunde);
    SqliteStatement::Step step;
    // Running on to Done also resets the statement, so no read is open when the updates begin.
    while ((step = m_find.step()) == SqliteStatement::Step::Row)
        rows.append(StoredRow{m_find.integer(0), m_find.integer(1)});
    return step == SqliteStatement::Step::Done || failed(m_find);
}

bool HourRows::update(qint64 rowId, qint64 count)
{
    m_update.bind(1, count);
    m_update.bind(2, rowId);
    return m_update.run() || failed(m_update);
}

bool HourRows::insert(const HourKey& hour, qint64 count)
{
    m_insert.bind(1, hour.ip);
    m_insert.bind(2, hour.eingang);
    m_insert.bind(3, dayValue(hour.datum));
    m_insert.bind(4, hour.stunde);
    m_insert.bind(5, count);
    return m_insert.run() || failed(m_insert);
}

// Returns false so that callers can write "succeeded || failed(...)": the error is noted and the
// result stays false.
bool HourRows::failed(const SqliteStatement& statement)
{
    m_lastError = statement.lastError();
    return false;
}
