/*
 * Answers at once with the last figure read while a pool thread fetches the next. figure() moves
 * today's ranges back and queues read() when they differ from those last asked for; m_mutex guards
 * what the two threads share.
 */
#include "core/service/LastYearVisitors.h"

LastYearVisitors::LastYearVisitors()
{
    // A single thread runs the reads in the order asked, so an older read cannot overwrite a newer
    // figure.
    m_pool.setMaxThreadCount(1);
}

LastYearVisitors::~LastYearVisitors()
{
    // A queued read uses this object, and m_mutex and m_figure are destroyed before m_pool, so
    // reads must end here.
    m_pool.waitForDone();
}

std::optional<LastYearVisitors::Figure> LastYearVisitors::figure(const TodayCounts::Ranges& today,
                                                                 const BalanceDirections& directions)
{
    TodayCounts::Ranges earlier = today;
    for (CountingDay::HourRange& range : earlier) {
        if (range.day.isValid())
            range.day = range.day.addDays(-daysBack);
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_askedOnce || !(m_asked == earlier)) {
        // Noted before the read ends, so that calls made meanwhile do not queue the same ranges
        // again.
        m_askedOnce = true;
        m_asked = earlier;
        m_pool.start([this, earlier, directions] { read(earlier, directions); });
    }
    return m_figure;
}

// On the pool's thread, with a connection of its own.
void LastYearVisitors::read(const TodayCounts::Ranges& ranges, const BalanceDirections& directions)
{
    Figure figure;
    for (const CountingDay::HourRange& range : ranges) {
        if (!range.day.isValid())
            continue;
        if (!figure.date.isValid())
            figure.date = range.day;
        figure.untilHour = range.toHour;
    }
    if (figure.date.isValid()) {
        TodayCounts counts;
        if (const auto rows = counts.rows(ranges); rows && !rows->isEmpty()) {
            qint64 visitors = 0;
            for (const TodayCounts::Row& row : *rows) {
                if (directions.sign(row.terminal, row.input) > 0)
                    visitors += row.count;
            }
            figure.visitors = visitors;
        }
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_figure = figure;
}
