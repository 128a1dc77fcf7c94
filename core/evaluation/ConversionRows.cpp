/*
 * Adds up visitors, receipts and turnover per row and turns them into series for a result table.
 * Rows are filled first through addOpenDay, addEntrances and addTills; valueOf then picks the sum,
 * days and denominator of a figure, and series() makes values and gap marks of them. Ratios divide
 * only by what was counted alongside their numerator: receipts by the visitors of days with till
 * data, turnover by the visitors or receipts of days with turnover.
 */
#include "core/evaluation/ConversionRows.h"

#include <cmath>
#include <limits>

namespace {

constexpr double percent = 100;
// Not a number marks a missing value, which keeps it apart from a true 0. It compares unequal even
// to itself, so test for it with std::isnan.
const double none = std::numeric_limits<double>::quiet_NaN();

QString figureName(int figure)
{
    // Indexed by the numeric value of Figure, so the order here must follow that enumeration.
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
    // A sum of 120 over 4 days gives 30 as a mean and 120 otherwise.
    return mean ? sum / days : sum;
}

} // namespace

// A figure of one row: a sum over some of its days, divided by a denominator where it is a ratio.
struct ConversionRows::FigureValue {
    double sum = 0;
    int days = 0;
    // Stays 0 for plain sums, where series() does not read it.
    double denominator = 0;
};

ConversionRows::FigureValue ConversionRows::valueOf(Figure figure, const ConversionFigures& row)
{
    switch (figure) {
    case Figure::Visitors:
        return {row.visitors, row.openDays, 0};
    case Figure::Receipts:
        return {row.receipts, row.coveredDays, 0};
    case Figure::Conversion:
        return {row.receipts, row.coveredDays, row.coveredVisitors};
    case Figure::Turnover:
        return {row.turnover, row.turnoverDays, 0};
    case Figure::AverageReceipt:
        return {row.turnover, row.turnoverDays, row.turnoverReceipts};
    case Figure::TurnoverPerVisitor:
        break;
    }
    // TurnoverPerVisitor leaves the switch to return here, so every path ends in a return.
    return {row.turnover, row.turnoverDays, row.turnoverVisitors};
}

ConversionRows::ConversionRows(int rowCount) : m_rows(rowCount) {}

void ConversionRows::addOpenDay(int row)
{
    // The row is not range-checked, and a day reported twice counts twice, which would lower the
    // weekday means.
    ++m_rows[row].openDays;
}

// Null tills mean a day without till data: its visitors count as visitors but stay out of the
// ratios. With tills but no turnover, 100 entrances add 100 to visitors and coveredVisitors and
// nothing to turnoverVisitors.
void ConversionFigures::addEntrances(qint64 count, const PeriodReceipts::Day* tills)
{
    visitors += double(count);
    if (!tills)
        return;
    coveredVisitors += double(count);
    if (tills->hasTurnover)
        turnoverVisitors += double(count);
}

void ConversionFigures::addTills(const PeriodReceipts::Day& tills, std::optional<int> hour)
{
    double dayReceipts = 0;
    double dayTurnover = 0;
    // With an hour given the loop runs once, for that hour; without one it covers the whole day.
    // The hour indexes the arrays unchecked, so it must lie between 0 and hoursPerDay - 1.
    for (int h = hour.value_or(0); h <= hour.value_or(PeriodReceipts::hoursPerDay - 1); ++h) {
        dayReceipts += double(tills.receipts[size_t(h)]);
        dayTurnover += tills.turnover[size_t(h)];
    }
    // Each call counts as one day, even when its receipts are 0, so a row should get a day's tills
    // only once.
    ++coveredDays;
    receipts += dayReceipts;
    if (!tills.hasTurnover)
        return;
    ++turnoverDays;
    turnover += dayTurnover;
    // Receipts of days without turnover are left out here, as they would pull the average receipt
    // down.
    turnoverReceipts += dayReceipts;
}

double ConversionFigures::conversionPercent() const
{
    // Without a covered day the numerator is not a number rather than 0, so missing till data does
    // not pass for a rate of zero.
    return ResultTable::ratio(perDays(receipts, coveredDays, false), coveredVisitors, percent);
}

double ConversionFigures::averageReceipt() const
{
    return ResultTable::ratio(perDays(turnover, turnoverDays, false), turnoverReceipts, 1);
}

double ConversionFigures::turnoverPerVisitor() const
{
    return ResultTable::ratio(perDays(turnover, turnoverDays, false), turnoverVisitors, 1);
}

ResultSeries ConversionRows::series(Figure figure, bool weekdayMeans) const
{
    ResultSeries result;
    result.name = figureName(int(figure));
    const bool ratio =
        figure == Figure::Conversion || figure == Figure::AverageReceipt || figure == Figure::TurnoverPerVisitor;
    if (ratio)
        result.role = ResultSeries::Role::Ratio;
    result.scale = figure == Figure::Conversion ? percent : 1;
    result.unit = figure == Figure::Conversion                               ? ResultSeries::Unit::Percent
                  : figure == Figure::Visitors || figure == Figure::Receipts ? ResultSeries::Unit::Count
                                                                             : ResultSeries::Unit::Money;
    for (const ConversionFigures& row : m_rows) {
        const FigureValue value = valueOf(figure, row);
        // A gap means no day contributed to the figure, so a sum of 0 on days that did count is
        // not one.
        result.gaps.append(value.days == 0);
        if (!ratio) {
            // Visitors are there on every open day: 0 rather than nothing where none came.
            const double sum = perDays(value.sum, value.days, weekdayMeans);
            result.values.append(figure == Figure::Visitors && std::isnan(sum) ? 0 : sum);
            continue;
        }
        // Ratios ignore weekdayMeans: the numerator stays a whole sum because the denominator is
        // one too. Averaging only one of them would distort the quotient.
        result.numerators.append(perDays(value.sum, value.days, false));
        result.denominators.append(value.denominator);
        result.values.append(ResultTable::ratio(result.numerators.constLast(), value.denominator, result.scale));
    }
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
        // Both periods go through series() with the same figure and mean setting, so their values
        // are comparable; earlier stays empty when there is no period before.
        table.appendCompared(now.series(figure, weekdayMeans), earlier);
    }
}
