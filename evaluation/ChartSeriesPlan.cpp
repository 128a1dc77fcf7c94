/*
 * Turns a chart matrix into the columns that are really drawn. The constructor groups the source
 * columns into inputs, keeps the largest when a limit applies, and appends each input's own column
 * followed by its comparisons; the summed rest comes last. Every append goes through addColumn(),
 * which extends the matrix and the series list together, so index n means the same series in both.
 */
#include "evaluation/ChartSeriesPlan.h"

#include <algorithm>
#include <numeric>

namespace {

// The qint64(0) start value decides the type of the sum; a plain 0 would add up in int and could
// overflow.
qint64 total(const QVector<qint64>& values)
{
    return std::accumulate(values.begin(), values.end(), qint64(0));
}

} // namespace

ChartSeriesPlan::ChartSeriesPlan(const ChartMatrix& matrix, int top, bool ownPeriodOnly)
{
    m_matrix.rowLabels = matrix.rowLabels;
    m_matrix.incomplete = matrix.incomplete;
    const QVector<Input> all = inputs(matrix, ownPeriodOnly);
    // A single input left over keeps its own name.
    const bool summing = top > 0 && all.size() > top + 1;
    // With top 5, six inputs are all drawn by name because 6 > 6 is false; seven give five names
    // and a "Rest" of two.
    const QVector<Input> shown = summing ? largest(all, top) : all;
    for (int index = 0; index < shown.size(); ++index) {
        const Input& input = shown.at(index);
        const QString name = matrix.columnLabels.at(input.own);
        // The colour follows the position among the shown inputs, not the source column.
        // Comparisons pass the same colour, and addColumn() lightens it.
        addColumn(matrix, {input.own}, name, false, inputColor(index));
        for (int column : input.comparisons)
            addColumn(matrix, {column}, name, true, inputColor(index));
    }
    if (!summing)
        return;
    QVector<int> ownRest;
    QVector<int> comparisonRest;
    for (const Input& input : all) {
        if (std::any_of(shown.begin(), shown.end(), [&input](const Input& one) { return one.own == input.own; }))
            continue;
        ownRest << input.own;
        comparisonRest << input.comparisons;
        ++m_summed;
    }
    addColumn(matrix, ownRest, restName(), false, restColor());
    if (!comparisonRest.isEmpty())
        addColumn(matrix, comparisonRest, restName(), true, restColor());
}

QVector<ChartSeriesPlan::Input> ChartSeriesPlan::inputs(const ChartMatrix& source, bool ownPeriodOnly) const
{
    QVector<Input> result;
    // Maps a source column to its place in result, with -1 for comparison columns. The comparisons
    // need a second pass because one may stand before the column it belongs to.
    QVector<int> inputOfColumn(source.columnCount(), -1);
    for (int column = 0; column < source.columnCount(); ++column) {
        if (source.comparisonOf.value(column, -1) >= 0)
            continue;
        inputOfColumn[column] = static_cast<int>(result.size());
        result.append(Input{column, {}, total(source.values.at(column))});
    }
    if (ownPeriodOnly)
        return result;
    for (int column = 0; column < source.columnCount(); ++column) {
        const int own = source.comparisonOf.value(column, -1);
        // A comparison that points to no column, or to another comparison, is left out.
        if (own >= 0 && inputOfColumn.value(own, -1) >= 0)
            result[inputOfColumn.at(own)].comparisons << column;
    }
    return result;
}

// The top largest by their own period's total, in their first order.
QVector<ChartSeriesPlan::Input> ChartSeriesPlan::largest(const QVector<Input>& all, int top) const
{
    QVector<int> order(all.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&all](int left, int right) { return all.at(left).total > all.at(right).total; });
    // Needs top to be no larger than the number of inputs, which the constructor's summing test
    // ensures; a longer order would be padded with zeros and repeat the first input. Totals 30,
    // 10, 40 with top 2 sort to indexes 2, 0, 1, are cut to 2, 0 and put back as 0, 2.
    order.resize(top);
    std::sort(order.begin(), order.end());
    QVector<Input> result;
    for (int index : order)
        result << all.at(index);
    return result;
}

void ChartSeriesPlan::addColumn(const ChartMatrix& source, const QVector<int>& columns, const QString& name,
                                bool comparison, const QColor& ownColor)
{
    QVector<qint64> values(source.rowCount(), 0);
    // A row is a gap only where every summed series has one; the series of one period share them.
    QVector<bool> gaps(source.rowCount(), !source.gaps.isEmpty());
    for (int column : columns) {
        const QVector<qint64>& from = source.values.at(column);
        const QVector<bool> fromGaps = source.gaps.value(column);
        for (int row = 0; row < values.size(); ++row) {
            // A column shorter than the row labels counts as 0 in the missing rows, and below as
            // no gap.
            values[row] += from.value(row);
            gaps[row] = gaps[row] && fromGaps.value(row);
        }
    }
    const QString legend = legendOf(source, name, comparison);
    m_matrix.columnLabels << legend;
    m_matrix.values << values;
    if (!source.gaps.isEmpty())
        m_matrix.gaps << gaps;
    m_series << Series{legend, comparison ? comparisonColor(ownColor) : ownColor, comparison};
}

QString ChartSeriesPlan::legendOf(const ChartMatrix& source, const QString& name, bool comparison) const
{
    if (source.comparisonOf.isEmpty())
        return name;
    return name + QStringLiteral(" – ") + (comparison ? source.comparisonPeriodName : source.periodName);
}

QColor ChartSeriesPlan::inputColor(int input)
{
    static const QList<QColor> palette = {QColor(31, 119, 180),  QColor(255, 127, 14),  QColor(44, 160, 44),
                                          QColor(214, 39, 40),   QColor(148, 103, 189), QColor(140, 86, 75),
                                          QColor(227, 119, 194), QColor(188, 189, 34),  QColor(23, 190, 207)};
    if (input < palette.size())
        return palette.at(input);
    // Input 9 is the first past the palette: hue 333, saturation 160 + 117 % 80 = 197.
    return QColor::fromHsv((input * 37) % 360, 160 + (input * 13) % 80, 200);
}

QColor ChartSeriesPlan::restColor()
{
    return QColor(127, 127, 127);
}

QColor ChartSeriesPlan::comparisonColor(const QColor& own)
{
    // Halfway to white keeps the hue, so the pair reads as one input, and even a pale colour
    // stays visible on white.
    constexpr double towardsWhite = 0.45;
    // A channel of 31 becomes 31 + 224 * 0.45, rounded to 132, while 255 stays 255.
    const auto blend = [](int channel) { return qRound(channel + (255 - channel) * towardsWhite); };
    return QColor(blend(own.red()), blend(own.green()), blend(own.blue()));
}

QString ChartSeriesPlan::restName()
{
    return QStringLiteral("Rest");
}
