/*
 * Reads receipts and turnover into one entry per Julian day, with a slot for each hour, and tracks
 * the first and last hour used. A source without receipt rows or without the table leaves the
 * object empty and is no failure.
 */
#include "core/evaluation/PeriodReceipts.h"

#include "core/storage/Database.h"
#include "core/support/DateValues.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

std::optional<Failure> PeriodReceipts::read(const QSqlDatabase& db, const EvaluationSource& source, const QDate& from,
                                            const QDate& to, const HourRange& range, PeriodReceipts* receipts)
{
    *receipts = PeriodReceipts();
    const std::optional<QString> rows = source.receiptRows();
    if (!rows || !hasTable(db, source.receiptTable()))
        return std::nullopt;
    const QString statement = QStringLiteral("SELECT ") + source.dayText() +
                              QStringLiteral(", Stunde, Bons, Umsatz FROM ") + *rows +
                              QStringLiteral(" WHERE Datum >= ? AND Datum <= ?");
    return readRows(db, source, statement, {dayValue(from), dayValue(to)}, [receipts, &range](const QSqlQuery& query) {
        const auto date = fromDayValue(query.value(0).toString());
        const int hour = query.value(1).toInt();
        if (!date || hour < 0 || hour >= hoursPerDay)
            return;
        // The entry is made before the range is checked, so a day with lines only outside the
        // range still counts as given, with zeros.
        Day& day = receipts->m_days[date->toJulianDay()];
        if (hour < range.first || hour > range.last)
            return;
        day.receipts[size_t(hour)] += query.value(2).toLongLong();
        // The bounds start at 24 and -1, so without a line in range the first stays above the
        // last.
        receipts->m_firstHour = std::min(receipts->m_firstHour, hour);
        receipts->m_lastHour = std::max(receipts->m_lastHour, hour);
        // A line without turnover has already added its receipts.
        if (query.value(3).isNull())
            return;
        day.turnover[size_t(hour)] += query.value(3).toDouble();
        day.hasTurnover = receipts->m_hasTurnover = true;
    });
}

const PeriodReceipts::Day* PeriodReceipts::day(const QDate& date) const
{
    const auto found = m_days.constFind(date.toJulianDay());
    return found == m_days.constEnd() ? nullptr : &found.value();
}
