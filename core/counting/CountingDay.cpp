/*
 * Turns the begin and end texts of the settings into a window of the day and answers from it
 * whether a moment counts, which intervals of a date are open and which hours make up the running
 * total. The constructor parses once; the queries work on the parsed times or on the rounded
 * hours. The ranges from totalRanges() reach a database query through dayRangesValues(), and
 * currentRanges() keeps the last result for callers that ask often.
 */
#include "core/counting/CountingDay.h"

#include "core/support/Clock.h"
#include "core/support/DateValues.h"
#include "core/support/TextChecks.h"

#include <algorithm>

namespace {

constexpr int lastHourOfDay = 23;

// A text that is no time gives the fallback, so an unreadable begin means 0:00 and an unreadable
// end 23:59.
QTime timeOf(const QString& text, QTime fallback)
{
    const QTime time = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
    return time.isValid() ? time : fallback;
}

} // namespace

CountingDay::CountingDay(const QString& beginText, const QString& endText, const QString& tagesUebergreifend)
    : m_begin(timeOf(beginText, QTime(0, 0))), m_end(timeOf(endText, QTime(23, 59))),
      m_spansMidnight(tagesUebergreifend != QLatin1String("0")), m_beginHour(roundedHour(beginText)),
      m_endHour(roundedHour(endText))
{
}

bool CountingDay::contains(const QDateTime& now) const
{
    const QTime time = now.time();
    // The end time names its whole minute: "23:59" still counts at 23:59:59.
    const QTime minute(time.hour(), time.minute());
    // With 18:00 to 02:00, 23:00 passes the first test, 01:30 the second and 12:00 neither.
    if (m_spansMidnight)
        return time >= m_begin || minute <= m_end;
    return m_begin <= time && minute <= m_end;
}

QVector<CountingDay::Opening> CountingDay::openingTimes(const QDate& day) const
{
    // The end time names its whole minute.
    const QDateTime begin(day, m_begin);
    const QDateTime afterEnd = QDateTime(day, QTime(m_end.hour(), m_end.minute())).addSecs(60);
    const QDateTime midnight(day, QTime(0, 0));
    const QDateTime nextMidnight(day.addDays(1), QTime(0, 0));
    QVector<Opening> openings;
    const auto add = [&openings](const QDateTime& from, const QDateTime& to) {
        if (from < to)
            openings.append(Opening{from, to});
    };
    if (m_spansMidnight) {
        // Capping at the begin keeps the two intervals from overlapping when the end lies after
        // the begin.
        add(midnight, std::min(afterEnd, begin));
        add(std::max(begin, midnight), nextMidnight);
    } else {
        add(begin, afterEnd);
    }
    return openings;
}

std::array<CountingDay::HourRange, 2> CountingDay::totalRanges(const QDateTime& now) const
{
    const QDate today = now.date();
    if (!m_spansMidnight)
        return {HourRange{today, m_beginHour, m_endHour}, HourRange{}};
    // Until the begin comes round again the day before is still running: with 18:00 to 02:00,
    // 01:00 on the 5th gives the 4th from 18 to 23 and the 5th from 0 to 2.
    if (now.time() >= m_begin)
        return {HourRange{today, m_beginHour, lastHourOfDay}, HourRange{}};
    return {HourRange{today.addDays(-1), m_beginHour, lastHourOfDay}, HourRange{today, 0, m_endHour}};
}

const std::array<CountingDay::HourRange, 2>& CountingDay::currentRanges() const
{
    constexpr qint64 msPerMinute = 60 * 1000;
    const qint64 nowMs = Clock::nowMs();
    const qint64 minute = nowMs / msPerMinute;
    if (minute != m_rangesMinute) {
        m_rangesMinute = minute;
        m_currentRanges = totalRanges(QDateTime::fromMSecsSinceEpoch(nowMs));
    }
    return m_currentRanges;
}

QVariantList dayRangesValues(const std::array<CountingDay::HourRange, 2>& ranges)
{
    // An unused range names no day, so it matches no row.
    const auto dayOf = [](const CountingDay::HourRange& range) {
        return range.day.isValid() ? dayValue(range.day) : QStringLiteral("");
    };
    QVariantList values{dayOf(ranges[0]), dayOf(ranges[1])};
    // Eight values in the order of the placeholders in dayRangesCondition: both days for the IN
    // list, then day, first and last hour of each range.
    for (const CountingDay::HourRange& range : ranges)
        values << dayOf(range) << range.fromHour << range.toHour;
    return values;
}
