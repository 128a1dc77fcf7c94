#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <array>

// The part of the day in which passages are recorded, from the begin and end times of the
// settings; it may span midnight.
class CountingDay {
public:
    CountingDay(const QString& beginText, const QString& endText, const QString& tagesUebergreifend);

    bool contains(const QDateTime& now) const;
    // Its hours after midnight belong to the day before.
    bool spansMidnight() const { return m_spansMidnight; }

    // The moments of one calendar day that contains() accepts, as [from, to) intervals in order
    // (two when the counting day spans midnight, none when it is empty).
    struct Opening {
        QDateTime from;
        QDateTime to;
    };
    QVector<Opening> openingTimes(const QDate& day) const;

    // Hours of one calendar day that belong to the counting day's total; an invalid day is unused.
    struct HourRange {
        QDate day;
        int fromHour = 0;
        int toHour = 0;
        bool operator==(const HourRange& other) const
        {
            return day == other.day && fromHour == other.fromHour && toHour == other.toHour;
        }
        // A passage at this moment is part of the sum over the range.
        bool covers(const QDateTime& moment) const
        {
            const int hour = moment.time().hour();
            return day.isValid() && moment.date() == day && hour >= fromHour && hour <= toHour;
        }
    };
    // The day total as of now sums these (at most two) ranges.
    std::array<HourRange, 2> totalRanges(const QDateTime& now) const;
    // The ranges as of the clock's now, worked out once per minute: the begin and end are whole
    // minutes, so nothing changes within one, and every local-time conversion costs a look at the
    // time zone. For the thread that owns this object.
    const std::array<HourRange, 2>& currentRanges() const;

private:
    QTime m_begin;
    QTime m_end;
    bool m_spansMidnight;
    int m_beginHour;
    int m_endHour;
    mutable qint64 m_rangesMinute = -1;
    mutable std::array<HourRange, 2> m_currentRanges{};
};

// The rows of tblstatistik within the (at most two) hour ranges, as a condition whose values come
// from dayRangesValues(). The days are named once more in an IN list: with the OR of the ranges
// alone SQLite searches the index by terminal and input only, so a long history is read whole.
inline const QString dayRangesCondition = QStringLiteral(
    "Datum IN (?, ?) AND ((Datum=? AND Stunde>=? AND Stunde<=?) OR (Datum=? AND Stunde>=? AND Stunde<=?))");
QVariantList dayRangesValues(const std::array<CountingDay::HourRange, 2>& ranges);
