#pragma once

#include "core/storage/HourRows.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>

class CountingDay;

// Adds passages to the hourly rows of tblstatistik and reads day totals back.
class HourlyRecorder {
public:
    // Whether a failed hour row is logged here, or by the caller, which reports an outage once.
    enum class RowFailures { Logged, ToCaller };
    explicit HourlyRecorder(const QSqlDatabase& db, RowFailures rowFailures = RowFailures::Logged);

    enum class Result { Recorded, OutsideCountingDay, Failed };

    // One passage on an input at now. The hour is taken once, so a passage at the turn of an
    // hour is never split. The first row of an hour writes the previous hour's IN/OUT totals to
    // the count log.
    Result record(const QString& terminalName, const QString& inputName, const CountingDay& day, const QDateTime& now);

    // One passage at time inside the caller's write transaction.
    HourRows::Result add(const QString& terminalName, const QString& inputName, const QDateTime& time);
    // Why the last add() failed.
    QSqlError lastRowError() const { return m_hourRows.lastError(); }
    // After the commit of a passage that started its hour: the previous hour's IN/OUT totals go to
    // the count log.
    void logPreviousHour(const QString& terminalName, const QDateTime& now);

    // The input's total over the counting day as of now; no value when the query failed.
    std::optional<qint32> dayTotal(const QString& terminalName, const QString& inputName, const CountingDay& day,
                                   const QDateTime& now);

private:
    qint32 hourSum(const QString& terminalName, const QString& inputName, const QDate& day, int hour);

    QSqlDatabase m_db;
    HourRows m_hourRows;
    QSqlQuery m_hourSum;
    QSqlQuery m_dayTotal;
};
