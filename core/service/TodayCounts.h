#pragma once

#include "core/calibration/CorrectionFactor.h"
#include "core/counting/CountingDay.h"

#include <QSqlQuery>
#include <QString>
#include <QVector>
#include <array>
#include <optional>

// Hourly counts of every input over (a part of) a counting day, read on a read-only connection
// of its own so that answering the status API never waits for the counting path. One statement
// reads all terminals at once: the live page asks for 51 terminals every few seconds.
class TodayCounts {
public:
    struct Hour {
        QDate date;
        int hour = 0;
        qint64 count = 0;
    };
    // The summed rows of one input and hour, as the file names them.
    struct Row {
        QString terminal;
        QString input;
        QDate date;
        int hour = 0;
        qint64 count = 0;
    };
    using Ranges = std::array<CountingDay::HourRange, 2>;

    TodayCounts();
    ~TodayCounts();
    TodayCounts(const TodayCounts&) = delete;
    TodayCounts& operator=(const TodayCounts&) = delete;

    // The counting day's ranges as of now, ending with the hour now: the hours there are counts for.
    static Ranges rangesSoFar(const CountingDay& day, const QDateTime& now);
    // Every hour of the ranges in order.
    static QVector<Hour> emptyHours(const Ranges& ranges);

    // The rows within the ranges; none when the database cannot be read.
    std::optional<QVector<Row>> rows(const Ranges& ranges);
    // The correction factors of the doors' audits; none when the file has none or cannot be read.
    std::vector<CorrectionFactor> factors();

private:
    bool open();

    QString m_connection;
    QSqlQuery m_query;
    bool m_open = false;
};

// The key under which rows and inputs meet: the file compares names without regard to case.
QString inputKey(const QString& terminal, const QString& input);
