#pragma once

#include "core/evaluation/CountingCoverage.h"
#include "core/evaluation/EvaluationQueries.h"
#include "core/evaluation/EvaluationSource.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <array>
#include <optional>

// The receipts of the tills (tblKassenbons) in a period, per day and hour. A day the tills gave is
// covered: its hours without a line had no receipts. A day is one of turnover when any of its hours
// gave one.
class PeriodReceipts {
public:
    static constexpr int hoursPerDay = 24;

    struct Day {
        std::array<qint64, hoursPerDay> receipts{};
        std::array<double, hoursPerDay> turnover{};
        bool hasTurnover = false;
    };

    // Reads the period's days; the hours outside range count none. A file or a server without the
    // table has no receipts, nor have all stores of the server together (EvaluationSource::receiptRows).
    static std::optional<Failure> read(const QSqlDatabase& db, const EvaluationSource& source, const QDate& from,
                                       const QDate& to, const HourRange& range, PeriodReceipts* receipts);

    // The day as the tills gave it; null when they gave none.
    const Day* day(const QDate& date) const;
    bool isEmpty() const { return m_days.isEmpty(); }
    bool hasTurnover() const { return m_hasTurnover; }
    // The first and last hour with receipts, for the rows of an evaluation by hours.
    int firstHour() const { return m_firstHour; }
    int lastHour() const { return m_lastHour; }

private:
    QHash<qint64, Day> m_days; // by Julian day
    bool m_hasTurnover = false;
    int m_firstHour = hoursPerDay;
    int m_lastHour = -1;
};
