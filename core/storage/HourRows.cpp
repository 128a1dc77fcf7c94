#include "core/storage/HourRows.h"

#include "core/storage/Database.h"
#include "core/support/DateValues.h"

#include <QVariant>
#include <QVector>
#include <algorithm>

HourRows::HourRows(const QSqlDatabase& db, const QString& location)
    : m_location(location), m_find(db), m_update(db), m_insert(db)
{
    m_find.setForwardOnly(true);
    m_prepared =
        prepareLogged(m_find,
                      QStringLiteral("SELECT rowid, Haeufigkeit FROM tblstatistik "
                                     "WHERE IP=? AND Eingang=? AND Datum=? AND Stunde=? ORDER BY rowid"),
                      location) &&
        prepareLogged(m_update, QStringLiteral("UPDATE tblstatistik SET Haeufigkeit=? WHERE rowid=?"), location) &&
        prepareLogged(m_insert,
                      QStringLiteral("INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) VALUES(?,?,?,?,?)"),
                      location);
}

HourRows::Result HourRows::add(const HourKey& hour, qint64 n)
{
    QVector<StoredRow> rows;
    if (!m_prepared || !readRows(hour, rows))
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
    m_find.bindValue(0, hour.ip);
    m_find.bindValue(1, hour.eingang);
    m_find.bindValue(2, dayValue(hour.datum));
    m_find.bindValue(3, hour.stunde);
    if (!execLogged(m_find, m_location))
        return false;
    while (m_find.next())
        rows.append(StoredRow{m_find.value(0), m_find.value(1).toLongLong()});
    m_find.finish();
    return true;
}

bool HourRows::update(const QVariant& rowId, qint64 count)
{
    m_update.bindValue(0, count);
    m_update.bindValue(1, rowId);
    return execLogged(m_update, m_location);
}

bool HourRows::insert(const HourKey& hour, qint64 count)
{
    m_insert.bindValue(0, hour.ip);
    m_insert.bindValue(1, hour.eingang);
    m_insert.bindValue(2, dayValue(hour.datum));
    m_insert.bindValue(3, hour.stunde);
    m_insert.bindValue(4, count);
    return execLogged(m_insert, m_location);
}
