/*
 * Writes counted passages into the hourly rows of tblstatistik and sums those rows per hour or per
 * counting day. record is the whole path for one passage: day check, write transaction, add,
 * commit, then the count log when the passage opened a new hour. A caller with a transaction of
 * its own uses add and, after its commit, logPreviousHour. The two sum queries are prepared once
 * in the constructor and bound anew for each call.
 */
#include "core/counting/HourlyRecorder.h"

#include "core/counting/CountingDay.h"
#include "core/storage/Database.h"
#include "core/support/DateValues.h"
#include "core/support/Logs.h"

#include <QSqlError>
#include <QVariant>

namespace {

const QString saveStatLocation = QStringLiteral("Sub SaveStat ");
const QString statusLocation = QStringLiteral(" Public Sub set_text ");

void prepare(QSqlQuery& query, const QString& statement)
{
    prepareLogged(query, statement, saveStatLocation);
}

void bindAll(QSqlQuery& query, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
}

QString twoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

HourlyRecorder::HourlyRecorder(const QSqlDatabase& db, RowFailures rowFailures)
    : m_db(db), m_hourRows(db, rowFailures == RowFailures::Logged ? saveStatLocation : QString()), m_hourSum(db),
      m_dayTotal(db)
{
    prepare(m_hourSum, QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik "
                                      "WHERE IP=? AND Eingang=? AND Datum=? AND Stunde=?"));
    // Name and input come before the placeholders of dayRangesCondition, the order in which
    // dayTotal binds its values.
    prepare(m_dayTotal, QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE IP=? AND Eingang=? AND ") +
                            dayRangesCondition);
}

HourlyRecorder::Result HourlyRecorder::record(const QString& terminalName, const QString& inputName,
                                              const CountingDay& day, const QDateTime& now)
{
    if (!day.contains(now))
        return Result::OutsideCountingDay;
    if (!beginImmediate(m_db, saveStatLocation))
        return Result::Failed;
    const auto added = add(terminalName, inputName, now);
    // commit is tried only after a successful add; the rollback serves both failures, so no
    // transaction is left open for the next passage.
    if (added == HourRows::Result::Failed || !commit(m_db, saveStatLocation)) {
        rollback(m_db);
        return Result::Failed;
    }
    if (added == HourRows::Result::StartedHour)
        logPreviousHour(terminalName, now);
    return Result::Recorded;
}

HourRows::Result HourlyRecorder::add(const QString& terminalName, const QString& inputName, const QDateTime& time)
{
    return m_hourRows.add({terminalName, inputName, time.date(), time.time().hour()}, 1);
}

qint32 HourlyRecorder::hourSum(const QString& terminalName, const QString& inputName, const QDate& day, int hour)
{
    bindAll(m_hourSum, {terminalName, inputName, dayValue(day), hour});
    qint32 sum = 0;
    // SUM over no rows yields one row holding NULL, which toInt turns into 0. A failed query also
    // gives 0.
    if (execLogged(m_hourSum, saveStatLocation) && m_hourSum.next())
        sum = m_hourSum.value(0).toInt();
    m_hourSum.finish();
    return sum;
}

void HourlyRecorder::logPreviousHour(const QString& terminalName, const QDateTime& now)
{
    const int currentHour = now.time().hour();
    // At 00:05 on 1 March the previous hour is hour 23 of the last day of February.
    const QDate day = currentHour == 0 ? now.date().addDays(-1) : now.date();
    const int hour = currentHour == 0 ? 23 : currentHour - 1;
    // The sums are asked for the names IN and OUT, so inputs named otherwise add nothing here.
    const qint32 in = hourSum(terminalName, QStringLiteral("IN"), day, hour);
    const qint32 out = hourSum(terminalName, QStringLiteral("OUT"), day, hour);
    if (in + out <= 0)
        return;
    writelog(twoDigits(day.day()) + QLatin1Char('/') + twoDigits(day.month()) + QLatin1Char('/') +
                 QString::number(day.year()),
             twoDigits(hour) + QStringLiteral(":00"), in, out);
}

std::optional<qint32> HourlyRecorder::dayTotal(const QString& terminalName, const QString& inputName,
                                               const CountingDay& day, const QDateTime& now)
{
    bindAll(m_dayTotal, QVariantList{terminalName, inputName} + dayRangesValues(day.totalRanges(now)));
    std::optional<qint32> total;
    if (m_dayTotal.exec()) {
        // An empty sum is 0, while a failed query leaves total without a value, so the caller can
        // tell the two apart.
        total = m_dayTotal.next() ? m_dayTotal.value(0).toInt() : 0;
    } else {
        logError(statusLocation, m_dayTotal.lastError().text(), m_dayTotal.lastError().nativeErrorCode().toInt());
    }
    m_dayTotal.finish();
    return total;
}
