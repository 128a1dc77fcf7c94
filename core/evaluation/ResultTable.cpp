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

QString incompleteMark(const ResultCategory& category, Comparison comparison)
{
    QStringList marks;
    if (category.incomplete)
        marks << incompleteMarkText;
    if (category.comparisonIncomplete)
        marks << comparisonName(comparison) + QLatin1Char(' ') + incompleteMarkText;
    return marks.join(QStringLiteral(", "));
}

QString percentText(double share)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(share * 100, 'g', 3) + QStringLiteral(" %");
}

} // namespace

bool ResultTable::hasIncompleteRows() const
{
    return std::any_of(categories.cbegin(), categories.cend(), &isIncomplete);
}

double ResultTable::change(double current, double previous)
{
    if (previous == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return (current - previous) / previous * 100;
}

QVector<double> ResultTable::combined(const QVector<double>& perSeries) const
{
    QVector<double> result = perSeries;
    for (int s = 0; s < seriesCount(); ++s) {
        const ResultSeries& one = series.at(s);
        if (one.role == ResultSeries::Role::Difference)
            result[s] = perSeries.at(one.current) - perSeries.at(one.previous);
        else if (one.role == ResultSeries::Role::Change)
            result[s] = change(perSeries.at(one.current), perSeries.at(one.previous));
    }
    return result;
}

QVector<double> ResultTable::sums() const
{
    QVector<double> result(seriesCount(), 0);
    for (int s = 0; s < seriesCount(); ++s)
        for (double value : series.at(s).values)
            result[s] += std::isnan(value) ? 0 : value;
    return combined(result);
}

QVector<double> ResultTable::averages() const
{
    const QVector<double> total = sums();
    QVector<double> result(seriesCount(), 0);
    for (int s = 0; s < seriesCount(); ++s) {
        const ResultSeries& one = series.at(s);
        const qint64 open = std::count(one.gaps.begin(), one.gaps.end(), false);
        result[s] = open > 0 ? total.at(s) / static_cast<double>(open) : 0;
    }
    return combined(result);
}

ChartMatrix ResultTable::chartMatrix() const
{
    ChartMatrix matrix;
    for (const ResultCategory& category : categories)
        matrix.rowLabels.append(category.label);
    if (hasIncompleteRows())
        for (const ResultCategory& category : categories)
            matrix.incomplete.append(isIncomplete(category));
    if (comparison != Comparison::None) {
        matrix.periodName = periodName;
        matrix.comparisonPeriodName = comparisonPeriodName;
    }
    int ownColumn = -1;
    for (const ResultSeries& one : series) {
        if (one.role != ResultSeries::Role::Count && one.role != ResultSeries::Role::Comparison)
            continue;
        // A comparison follows the series of its own period.
        if (one.role == ResultSeries::Role::Count)
            ownColumn = matrix.columnCount();
        if (comparison != Comparison::None)
            matrix.comparisonOf.append(one.role == ResultSeries::Role::Comparison ? ownColumn : -1);
        matrix.columnLabels.append(one.name);
        QVector<qint64> values;
        for (double value : one.values)
            values.append(static_cast<qint64>(std::llround(value)));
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
        const bool percent = one.role == ResultSeries::Role::Change;
        result.kinds.append(percent ? ExportSheet::Kind::Percent : ExportSheet::Kind::Number);
        result.summed.append(!percent);
    }
    for (int row = 0; row < rowCount(); ++row) {
        QVector<QVariant> cells{categoryCell(categories.at(row), grouping)};
        for (const ResultSeries& one : series)
            cells.append(numberCell(one.values.at(row)));
        result.rows.append(cells);
    }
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
    for (QVector<QVariant>& total : sheet.totals)
        total.append(QVariant());
    sheet.note = incompleteNote();
}

QString ResultTable::incompleteNote() const
{
    const auto marked = std::count_if(categories.cbegin(), categories.cend(), &isIncomplete);
    if (marked == 0)
        return QString();
    return QStringLiteral("Unvollständig: in %1 von %2 Zeilen zählte ein Terminal länger als %3 der Öffnungszeit "
                          "nicht.")
        .arg(marked)
        .arg(rowCount())
        .arg(percentText(allowedShare));
}
