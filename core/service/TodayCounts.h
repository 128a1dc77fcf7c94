#pragma once

#include "core/calibration/CorrectionFactor.h"
#include "core/counting/CountingDay.h"

#include <QSqlQuery>
#include <QString>
#include <QVector>

// Hourly counts of one input over the counting day so far, read on a read-only connection of its
// own so that answering the status API never waits for the counting path.
class TodayCounts {
public:
    struct Hour {
        QDate date;
        int hour = 0;
        qint64 count = 0;
    };

    TodayCounts();
    ~TodayCounts();
    TodayCounts(const TodayCounts&) = delete;
    TodayCounts& operator=(const TodayCounts&) = delete;

    // Every hour of the counting day up to now, in order; hours without rows count 0.
    QVector<Hour> hours(const QString& terminalName, const QString& inputName, const CountingDay& day,
                        const QDateTime& now);
    // The correction factors of the doors' audits; none when the file has none or cannot be read.
    std::vector<CorrectionFactor> factors();

private:
    bool open();

    QString m_connection;
    QSqlQuery m_query;
    bool m_open = false;
};
