#pragma once

#include <QDate>
#include <QSqlDatabase>

// Deletes the rows of tblstatistik whose count is 0; rows without a count stay. False (and
// logged) when the statement failed.
bool deleteEmptyRecords(const QSqlDatabase& db);

// Deletes the rows of tblstatistik from one day to another, both days included. False (and
// logged) when the statement failed.
bool deleteDays(const QSqlDatabase& db, const QDate& from, const QDate& to);
