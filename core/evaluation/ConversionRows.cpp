#include "core/evaluation/ConversionRows.h"

#include <cmath>
#include <limits>

namespace {

constexpr double percent = 100;
const double none = std::numeric_limits<double>::quiet_NaN();

QString figureName(int figure)
{
    static const QStringList names = {QStringLiteral("Besucher"),         QStringLiteral("Bons"),
                                      QStringLiteral("Kaufquote"),        QStringLiteral("Umsatz"),
                                      QStringLiteral("Durchschnittsbon"), QStringLiteral("Umsatz pro Besucher")};
    return names.at(figure);
}

// A sum over the days it was taken on, or their mean; none without such a day.
double perDays(double sum, int days, bool mean)
{
    if (days == 0)
        return none;
    return mean ? sum / days : sum;
}

} // namespace

ConversionRows::ConversionRows(int rowCount) : m_rows(rowCount) {}

void ConversionRows::addOpenDay(int row)
{
    ++m_rows[row].openDays;
}

void ConversionRows::addEntrances(int row, qint64 count, const PeriodReceipts::Day* tills)
{
    Row& one = m_rows[row];
    one.visitors += double(count);
    if (!tills)
        return;
    one.coveredVisitors += double(count);
    if (tills->hasTurnover)
        one.turnoverVisitors += double(count);
}

void ConversionRows::addTills(int row, const PeriodReceipts::Day& tills, std::optional<int> hour)
{
    Row& one = m_rows[row];
    double receipts = 0;
    double turnover = 0;
    for (int h = hour.value_or(0); h <= hour.value_or(PeriodReceipts::hoursPerDay - 1); ++h) {
        receipts += double(tills.receipts[size_t(h)]);
        turnover += tills.turnover[size_t(h)];
    }
    ++one.coveredDays;
    one.receipts += receipts;
    if (!tills.hasTurnover)
        return;
    ++one.turnoverDays;
    one.turnover += turnover;
    one.turnoverReceipts += receipts;
}

ResultSeries ConversionRows::series(Figure figure, bool weekdayMeans) const
{
    ResultSeries result;
    result.name = figureName(int(figure));
    const bool ratio =
        figure == Figure::Conversion || figure == Figure::AverageReceipt || figure == Figure::TurnoverPerVisitor;
    if (ratio) {
        result.role = ResultSeries::Role::Ratio;
        result.scale = figure == Figure::Conversion ? percent : 1;
    }
    result.unit = figure == Figure::Conversion                               ? ResultSeries::Unit::Percent
                  : figure == Figure::Visitors || figure == Figure::Receipts ? ResultSeries::Unit::Count
                                                                             : ResultSeries::Unit::Money;
    for (const Row& row : m_rows) {
        const bool turnoverFigure =
            figure != Figure::Visitors && figure != Figure::Receipts && figure != Figure::Conversion;
        const int days = figure == Figure::Visitors ? row.openDays
                         : turnoverFigure           ? row.turnoverDays
                                                    : row.coveredDays;
        result.gaps.append(days == 0);
        switch (figure) {
        case Figure::Visitors:
            result.values.append(perDays(row.visitors, days, weekdayMeans));
            continue;
        case Figure::Receipts:
            result.values.append(perDays(row.receipts, days, weekdayMeans));
            continue;
        case Figure::Turnover:
            result.values.append(perDays(row.turnover, days, weekdayMeans));
            continue;
        case Figure::Conversion:
            result.numerators.append(perDays(row.receipts, days, false));
            result.denominators.append(row.coveredVisitors);
            break;
        case Figure::AverageReceipt:
            result.numerators.append(perDays(row.turnover, days, false));
            result.denominators.append(row.turnoverReceipts);
            break;
        case Figure::TurnoverPerVisitor:
            result.numerators.append(perDays(row.turnover, days, false));
            result.denominators.append(row.turnoverVisitors);
            break;
        }
        result.values.append(
            ResultTable::ratio(result.numerators.constLast(), result.denominators.constLast(), result.scale));
    }
    // Visitors are there on every open day; 0 rather than nothing where none came.
    if (figure == Figure::Visitors)
        for (double& value : result.values)
            value = std::isnan(value) ? 0 : value;
    return result;
}

void ConversionRows::appendSeries(ResultTable& table, const ConversionRows& now, const ConversionRows* before,
                                  bool turnover, bool weekdayMeans)
{
    QVector<Figure> figures{Figure::Visitors, Figure::Receipts, Figure::Conversion};
    if (turnover)
        figures << Figure::Turnover << Figure::AverageReceipt << Figure::TurnoverPerVisitor;
    for (Figure figure : std::as_const(figures)) {
        std::optional<ResultSeries> earlier;
        if (before)
            earlier = before->series(figure, weekdayMeans);
        table.appendCompared(now.series(figure, weekdayMeans), earlier);
    }
}
