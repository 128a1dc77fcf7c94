#pragma once

#include "core/evaluation/BalanceDirections.h"
#include "core/service/TodayCounts.h"

#include <QDate>
#include <QThreadPool>
#include <mutex>
#include <optional>

// The visitors (entrances) of the same weekday a year earlier, 364 days back, up to the same
// hour, for comparing today's figure at a glance. Read from the database on a thread of its own
// once an hour, so that no request of the status API waits for it.
class LastYearVisitors {
public:
    static constexpr int daysBack = 364;

    struct Figure {
        QDate date; // the counting day a year earlier
        int untilHour = 0;
        std::optional<qint64> visitors; // none when that day has no counts up to the hour
    };

    LastYearVisitors();
    ~LastYearVisitors();
    LastYearVisitors(const LastYearVisitors&) = delete;
    LastYearVisitors& operator=(const LastYearVisitors&) = delete;

    // The newest figure read (it names its own day and hour); asks for the one of today's ranges
    // so far when it is not read yet. Nothing before the first read has finished.
    std::optional<Figure> figure(const TodayCounts::Ranges& today, const BalanceDirections& directions);

private:
    void read(const TodayCounts::Ranges& ranges, const BalanceDirections& directions);

    QThreadPool m_pool;
    std::mutex m_mutex;
    TodayCounts::Ranges m_asked{}; // of the figure read or being read
    bool m_askedOnce = false;
    std::optional<Figure> m_figure;
};
