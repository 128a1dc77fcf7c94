#pragma once

#include "core/evaluation/PeriodReceipts.h"
#include "core/evaluation/ResultTable.h"

#include <QVector>
#include <optional>

// What the tills' figures of some days are made of: receipts and turnover of the days the tills
// gave, the visitors entering on them, and on all days.
struct ConversionFigures {
    double visitors = 0;
    double coveredVisitors = 0; // on days the tills gave
    double receipts = 0;
    double turnover = 0;
    double turnoverReceipts = 0; // on days with turnover
    double turnoverVisitors = 0;
    int openDays = 0;
    int coveredDays = 0;
    int turnoverDays = 0;

    // Entrances on a day; tills the day as the tills gave it, null when they gave none.
    void addEntrances(qint64 count, const PeriodReceipts::Day* tills);
    // A day as the tills gave it: all hours, or one.
    void addTills(const PeriodReceipts::Day& tills, std::optional<int> hour);

    // Receipts per visitor entering in %, turnover per receipt and per visitor; NaN without
    // receipts (turnover) or without visitors.
    double conversionPercent() const;
    double averageReceipt() const;
    double turnoverPerVisitor() const;
};

// What the figures of the tills in a grouped evaluation are made of, per row and in one period:
// "Besucher" (entrances), "Bons", "Kaufquote" (receipts per visitor entering, in %), and where the
// tills gave turnover "Umsatz", "Durchschnittsbon" (turnover per receipt) and "Umsatz pro
// Besucher". Receipts count only on the days the tills gave, and so do the visitors they are
// divided by: a row without such a day has no Kaufquote (not 0 %), nor has one without visitors.
class ConversionRows {
public:
    explicit ConversionRows(int rowCount = 0);

    // A day of the row had counts (the divisor of a weekday's mean visitors).
    void addOpenDay(int row);
    // Entrances on a day of the row; tills the day as the tills gave it, null when they gave none.
    void addEntrances(int row, qint64 count, const PeriodReceipts::Day* tills)
    {
        m_rows[row].addEntrances(count, tills);
    }
    // A day of the row as the tills gave it: all hours, or by hours the row's one.
    void addTills(int row, const PeriodReceipts::Day& tills, std::optional<int> hour)
    {
        m_rows[row].addTills(tills, hour);
    }

    // Appends the series of the period, each followed by that of the comparison period when there
    // is one. Turnover only where a period had some; weekdayMeans: counts and turnover per day of
    // the weekday, the ratios still of the sums.
    static void appendSeries(ResultTable& table, const ConversionRows& now, const ConversionRows* before, bool turnover,
                             bool weekdayMeans);

private:
    enum class Figure { Visitors, Receipts, Conversion, Turnover, AverageReceipt, TurnoverPerVisitor };
    struct FigureValue;
    static FigureValue valueOf(Figure figure, const ConversionFigures& row);
    ResultSeries series(Figure figure, bool weekdayMeans) const;

    QVector<ConversionFigures> m_rows;
};
