/*
 * Removes rows from tblstatistik with prepared statements, returning false as soon as preparing or
 * executing fails.
 */
#include "core/maintenance/DeleteDays.h"

#include "core/maintenance/OwnConnection.h"
#include "core/support/DateValues.h"

#include <QSqlQuery>

namespace {

const QString location = QStringLiteral(" Private Sub btnOK_Click ");

} // namespace

bool deleteEmptyRecords(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    // In SQL a comparison with NULL is not true, which is why rows without a count stay.
    if (!prepareLogged(query, QStringLiteral("DELETE FROM tblstatistik WHERE Haeufigkeit = ?"), location))
        return false;
    query.addBindValue(0);
    return execLogged(query, location);
}

bool deleteDays(const QSqlDatabase& db, const QDate& from, const QDate& to)
{
    QSqlQuery query(db);
    // The range relies on dayValue producing values that compare in date order.
    if (!prepareLogged(query, QStringLiteral("DELETE FROM tblstatistik WHERE Datum >= ? AND Datum <= ?"), location))
        return false;
    query.addBindValue(dayValue(from));
    query.addBindValue(dayValue(to));
    return execLogged(query, location);
}
