/*
 * Turns a table of categories and series into totals, means, a chart matrix and an export sheet.
 * NaN stands for "no value" throughout: sums pass over it, the sheet leaves its cell empty and the
 * chart takes 0. Series are either counted or derived; appendCompared links derived ones to their
 * sources by index, and combined works their totals out anew from the totals of those sources.
 * sheet builds on sums and averages and adds a column for incomplete rows at the end.
 */
#include "core/evaluation/ResultTable.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

ExportSheet::Kind categoryKind(Grouping grouping)
{
    switch (grouping) {
    case Grouping::Hours:
        return ExportSheet::Kind::DateTime;
    case Grouping::Days:
        return ExportSheet::Kind::Date;
    case Grouping::Months:
        return ExportSheet::Kind::Month;
    case Grouping::Weeks:
    case Grouping::Weekdays:
        break;
    }
    return ExportSheet::Kind::Text;
}

// Kinds with a date type export the key, so that the cell stays a date; weeks and weekdays export
// the label as text.
QVariant categoryCell(const ResultCategory& category, Grouping grouping)
{
    return categoryKind(grouping) == ExportSheet::Kind::Text ? QVariant(category.label) : category.key;
}

QVariant numberCell(double value)
{
    return std::isnan(value) ? QVariant() : QVariant(value);
}

bool isIncomplete(const ResultCategory& category)
{
    return category.incomplete || category.comparisonIncomplete;
}

// A row can carry both marks, its own first and then the one with the comparison's name, parted by
// a comma.
QString incompleteMark(const ResultCategory& category, Comparison comparison)
{
    QStringList marks;
    if (category.incomplete)
        marks << incompleteMarkText;
    if (category.comparisonIncomplete)
        marks << comparisonName(comparison) + QLatin1Char(' ') + incompleteMarkText;
    return marks.join(QStringLiteral(", "));
}

// Three significant digits in German notation: 0.125 becomes "12,5 %".
QString percentText(double share)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(share * 100, 'g', 3) + QStringLiteral(" %");
}

} // namespace

bool ResultTable::hasIncompleteRows() const
{
    return std::any_of(categories.cbegin(), categories.cend(), &isIncomplete);
}

// 150 against 120 gives 25. From 0 there is no percentage, so the result is NaN rather than
// infinity.
double ResultTable::change(double current, double previous)
{
    if (previous == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return (current - previous) / previous * 100;
}

double ResultTable::ratio(double numerator, double denominator, double scale)
{
    // Written as "not greater than 0" so that a NaN denominator is caught too; a plain "<= 0"
    // would let it through.
    if (std::isnan(numerator) || !(denominator > 0))
        return std::numeric_limits<double>::quiet_NaN();
    return numerator / denominator * scale;
}

// Divides the summed numerators by the summed denominators instead of averaging the rows. With
// scale 100, rows of 10 in 100 and 30 in 60 give 40 / 160, that is 25, while the mean of their
// ratios 10 and 50 would be 30.
double ResultTable::totalRatio(const ResultSeries& ratioSeries)
{
    double numerator = std::numeric_limits<double>::quiet_NaN();
    double denominator = 0;
    for (int row = 0; row < ratioSeries.numerators.size(); ++row) {
        // A row without a ratio of its own is left out of both sums, so its denominator cannot
        // press the total down.
        if (std::isnan(ratio(ratioSeries.numerators.at(row), ratioSeries.denominators.at(row), 1)))
            continue;
        numerator = (std::isnan(numerator) ? 0 : numerator) + ratioSeries.numerators.at(row);
        denominator += ratioSeries.denominators.at(row);
    }
    return ratio(numerator, denominator, ratioSeries.scale);
}

// Replaces the entries of derived series and leaves the others as given. Totals of 150 and 120
// give a difference of 30 and a change of 25, which adding up the percentages of the rows would
// not. A ratio ignores perSeries and is taken from its own numerators and denominators, so it is
// the same for sums and averages.
QVector<double> ResultTable::combined(const QVector<double>& perSeries) const
{
    QVector<double> result = perSeries;
    for (int s = 0; s < seriesCount(); ++s) {
        const ResultSeries& one = series.at(s);
        if (one.role == ResultSeries::Role::Difference)
            result[s] = perSeries.at(one.current) - perSeries.at(one.previous);
        else if (one.role == ResultSeries::Role::Change)
            result[s] = change(perSeries.at(one.current), perSeries.at(one.previous));
        else if (one.role == ResultSeries::Role::Ratio)
            result[s] = totalRatio(one);
    }
    return result;
}

QVector<double> ResultTable::sums() const
{
    QVector<double> result(seriesCount(), 0);
    for (int s = 0; s < seriesCount(); ++s) {
        const QVector<double>& values = series.at(s).values;
        // A series with no value at all (receipts of a period the tills did not give) sums to none.
        if (!values.isEmpty() && std::all_of(values.cbegin(), values.cend(), [](double v) { return std::isnan(v); }))
            result[s] = std::numeric_limits<double>::quiet_NaN();
        // Single missing values count as 0. What adds up here for a derived series is overwritten
        // by combined.
        for (double value : values)
            result[s] += std::isnan(value) ? 0 : value;
    }
    return combined(result);
}

QVector<double> ResultTable::averages() const
{
    const QVector<double> total = sums();
    QVector<double> result(seriesCount(), 0);
    for (int s = 0; s < seriesCount(); ++s) {
        const ResultSeries& one = series.at(s);
        // Rows marked as gaps do not count as open: a sum of 60 over three rows, one of them a
        // gap, has a mean of 30. With no open row the mean is 0, unless the sum is NaN, which
        // stays NaN.
        const qint64 open = std::count(one.gaps.begin(), one.gaps.end(), false);
        // A sum of nothing has no mean either.
        result[s] =
            open > 0 || std::isnan(total.at(s)) ? total.at(s) / static_cast<double>(std::max<qint64>(open, 1)) : 0;
    }
    return combined(result);
}

// Appends the series, its comparison and, for counts, the difference and the change, in that
// order. Other roles get no derived series. Both inputs need a value for each row of the table,
// and comparison must be set before, as it goes into the name.
void ResultTable::appendCompared(ResultSeries own, std::optional<ResultSeries> earlier)
{
    const int currentIndex = seriesCount();
    // Name and role are taken before the move, which leaves own without dependable contents.
    const QString name = own.name;
    const bool counts = own.role == ResultSeries::Role::Count;
    series.append(std::move(own));
    if (!earlier)
        return;
    const int previousIndex = seriesCount();
    earlier->name = name + QLatin1Char(' ') + comparisonName(comparison);
    if (counts)
        earlier->role = ResultSeries::Role::Comparison;
    series.append(std::move(*earlier));
    if (!counts)
        return;
    // These references are taken after both appends, since an append can move the elements of the
    // vector.
    const ResultSeries& later = series.at(currentIndex);
    const ResultSeries& before = series.at(previousIndex);
    QVector<double> difference;
    QVector<double> changes;
    for (int row = 0; row < rowCount(); ++row) {
        difference.append(later.values.at(row) - before.values.at(row));
        changes.append(change(later.values.at(row), before.values.at(row)));
    }
    // Copied out because the next append can invalidate later, and the gaps are needed for two
    // more series.
    const QVector<bool> gaps = later.gaps;
    const ResultSeries::Unit unit = later.unit;
    series.append(ResultSeries{name + QStringLiteral(" Differenz"), ResultSeries::Role::Difference, difference, gaps,
                               currentIndex, previousIndex, unit});
    series.append(ResultSeries{name + QStringLiteral(" Änderung %"), ResultSeries::Role::Change, changes, gaps,
                               currentIndex, previousIndex});
}

ChartMatrix ResultTable::chartMatrix() const
{
    ChartMatrix matrix;
    for (const ResultCategory& category : categories)
        matrix.rowLabels.append(category.label);
    // Stays empty when no row is incomplete, so its size is either 0 or the number of categories.
    if (hasIncompleteRows())
        for (const ResultCategory& category : categories)
            matrix.incomplete.append(isIncomplete(category));
    if (comparison != Comparison::None) {
        matrix.periodName = periodName;
        matrix.comparisonPeriodName = comparisonPeriodName;
    }
    int ownColumn = -1;
    for (const ResultSeries& one : series) {
        // Only counts and their comparisons are charted; differences, changes, ratios and series
        // of another unit are passed over.
        if ((one.role != ResultSeries::Role::Count && one.role != ResultSeries::Role::Comparison) ||
            one.unit != ResultSeries::Unit::Count)
            continue;
        // A comparison follows the series of its own period.
        if (one.role == ResultSeries::Role::Count)
            ownColumn = matrix.columnCount();
        // Holds the column of the series compared against, or -1 for a period's own series: a
        // series and its comparison in columns 0 and 1 give -1 and 0.
        if (comparison != Comparison::None)
            matrix.comparisonOf.append(one.role == ResultSeries::Role::Comparison ? ownColumn : -1);
        matrix.columnLabels.append(one.name);
        QVector<qint64> values;
        // No value (receipts of a day the tills did not give) lies in a gap.
        for (double value : one.values)
            values.append(std::isnan(value) ? 0 : static_cast<qint64>(std::llround(value)));
        matrix.values.append(values);
        matrix.gaps.append(one.gaps);
    }
    return matrix;
}

ExportSheet ResultTable::sheet() const
{
    ExportSheet result;
    result.title = title;
    result.headers.append(categoryTitle(grouping));
    result.kinds.append(categoryKind(grouping));
    result.summed.append(false);
    for (const ResultSeries& one : series) {
        result.headers.append(one.name);
        const bool percent = one.role == ResultSeries::Role::Change || one.unit == ResultSeries::Unit::Percent;
        result.kinds.append(percent ? ExportSheet::Kind::Percent : ExportSheet::Kind::Number);
        // Percentages of changes and ratios must not be added up, so their columns are marked as
        // not summed.
        result.summed.append(one.role != ResultSeries::Role::Change && one.role != ResultSeries::Role::Ratio);
    }
    for (int row = 0; row < rowCount(); ++row) {
        QVector<QVariant> cells{categoryCell(categories.at(row), grouping)};
        for (const ResultSeries& one : series)
            cells.append(numberCell(one.values.at(row)));
        result.rows.append(cells);
    }
    // The label fills the category column and one cell per series follows, so totals line up with
    // the headers.
    const auto totalRow = [](const QString& label, const QVector<double>& values) {
        QVector<QVariant> cells{label};
        for (double value : values)
            cells.append(numberCell(value));
        return cells;
    };
    // Weekday rows are means already: their sum would add seven averages.
    if (grouping != Grouping::Weekdays)
        result.totals.append(totalRow(QStringLiteral("Summe"), sums()));
    result.totals.append(totalRow(QStringLiteral("Mittelwert"), averages()));
    // Must come after the totals, because the extra column also adds a cell to each total row
    // present.
    if (hasIncompleteRows())
        addIncompleteColumn(result);
    return result;
}

// Added last, and only when a row needs it, so that the layout of complete results stays as it was.
void ResultTable::addIncompleteColumn(ExportSheet& sheet) const
{
    sheet.headers.append(incompleteColumn);
    sheet.kinds.append(ExportSheet::Kind::Text);
    sheet.summed.append(false);
    for (int row = 0; row < rowCount(); ++row) {
        const QString mark = incompleteMark(categories.at(row), comparison);
        sheet.rows[row].append(mark.isEmpty() ? QVariant() : QVariant(mark));
    }
    // An empty cell keeps the total rows as wide as the headers.
    for (QVector<QVariant>& total : sheet.totals)
        total.append(QVariant());
    sheet.note = incompleteNote();
}

QString ResultTable::incompleteNote() const
{
    // A row counts once, even when both its own period and the comparison are incomplete.
    const auto marked = std::count_if(categories.cbegin(), categories.cend(), &isIncomplete);
    if (marked == 0)
        return QString();
    return QStringLiteral("Unvollständig: in %1 von %2 Zeilen zählte ein Terminal länger als %3 der Öffnungszeit "
                          "nicht.")
        .arg(marked)
        .arg(rowCount())
        .arg(percentText(allowedShare));
}
