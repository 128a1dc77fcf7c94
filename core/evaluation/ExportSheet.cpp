/*
 * Builds sheets of typed cells with a sum and an average row from rows of text, and turns typed
 * cells back into the German text of the table. Lists and chart matrices share one path:
 * listSheet() fixes each column's kind, parses the cells by it and appends the totals;
 * shownListSheet() first finds its columns by header, and matrixSheet() first flattens its matrix
 * into text rows. In the other direction rowTexts() formats a row by the same kinds through
 * cellText() and numberText().
 */
#include "core/evaluation/ExportSheet.h"

#include "core/evaluation/CountingCoverage.h"
#include "core/support/DateValues.h"

#include <QLocale>
#include <cmath>

namespace {

// A moved column order may put a count first; the labels then go to the first other column.
int firstColumnOutside(const QVector<int>& columns, int columnCount)
{
    for (int column = 0; column < columnCount; ++column)
        if (!columns.contains(column))
            return column;
    // Every column is a count here. listTotals() writes its labels before the sums, so the sum
    // then replaces the label in column 0.
    return 0;
}

// The column numbers passed in must lie below headers.size(), because kinds and summed have one
// entry per header. A column named in both lists ends up as a number, since the counts are set
// last.
ExportSheet listFrame(const QString& title, const QStringList& headers, const QVector<int>& dateColumns,
                      const QVector<int>& countColumns)
{
    ExportSheet sheet;
    sheet.title = title;
    sheet.headers = headers;
    sheet.kinds.fill(ExportSheet::Kind::Text, headers.size());
    sheet.summed.fill(false, headers.size());
    for (int column : dateColumns)
        sheet.kinds[column] = ExportSheet::Kind::Date;
    for (int column : countColumns) {
        sheet.kinds[column] = ExportSheet::Kind::Number;
        sheet.summed[column] = true;
    }
    return sheet;
}

QVariant typedCell(const QString& text, ExportSheet::Kind kind)
{
    if (kind == ExportSheet::Kind::Date) {
        // Text that is no date in this form stays text, and cellText() later passes it through
        // unchanged whatever the column's kind.
        const QDate day = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
        return day.isValid() ? QVariant(day) : QVariant(text);
    }
    if (kind == ExportSheet::Kind::Number) {
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    return text;
}

// "Summe" and "Mittelwert" (the sum over the number of rows) of every count column.
QVector<QVector<QVariant>> listTotals(int columnCount, const QVector<QStringList>& rows,
                                      const QVector<int>& countColumns)
{
    QVector<QVariant> sumRow(columnCount);
    QVector<QVariant> averageRow(columnCount);
    const int labelColumn = firstColumnOutside(countColumns, columnCount);
    sumRow[labelColumn] = QStringLiteral("Summe");
    averageRow[labelColumn] = QStringLiteral("Mittelwert");
    for (int column : countColumns) {
        double sum = 0;
        for (const QStringList& row : rows)
            sum += row.value(column).toDouble();
        sumRow[column] = sum;
        // A missing or unreadable count adds 0 but its row still divides: 10, empty and 20 give
        // the sum 30 and the average 10.
        averageRow[column] = rows.isEmpty() ? 0.0 : sum / static_cast<double>(rows.size());
    }
    return {sumRow, averageRow};
}

struct ShownColumns {
    QVector<int> dates;
    QVector<int> counts;
};

// The result list's columns may have been moved: "Datum" holds dates, "Häufigkeit" counts.
ShownColumns shownColumns(const QStringList& headers)
{
    ShownColumns columns;
    for (int column = 0; column < headers.size(); ++column) {
        if (headers.at(column) == QLatin1String("Datum"))
            columns.dates.append(column);
        else if (headers.at(column) == QStringLiteral("Häufigkeit"))
            columns.counts.append(column);
    }
    return columns;
}

} // namespace

QLocale germanNumbers()
{
    QLocale locale(QLocale::German, QLocale::Germany);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString numberText(double value)
{
    if (std::isnan(value))
        return QString();
    static const QLocale locale = germanNumbers();
    // Rounded first, so 253.003 reads "253" and not "253," once the zeros are gone.
    const double rounded = std::round(value * 100) / 100;
    // Whole values go through an integer, which also drops the sign of a negative zero: -0.001
    // rounds to -0.0 and reads "0".
    if (rounded == std::round(rounded))
        return locale.toString(static_cast<qint64>(rounded));
    QString text = locale.toString(rounded, 'f', 2);
    // At least one decimal is not zero here, so the loop stops before the comma: 2.5 arrives as
    // "2,50" and leaves as "2,5".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

QString cellText(const QVariant& value, ExportSheet::Kind kind)
{
    if (value.isNull())
        return QString();
    // Strings come before the kind, since the label "Summe" can stand in a date column, where
    // toDate() would lose it.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    switch (kind) {
    case ExportSheet::Kind::Date:
        return shortDate(value.toDate());
    case ExportSheet::Kind::DateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    case ExportSheet::Kind::Month:
        return value.toDate().toString(QStringLiteral("MM.yyyy"));
    case ExportSheet::Kind::Number:
    case ExportSheet::Kind::Percent:
        return numberText(value.toDouble());
    case ExportSheet::Kind::Text:
        break;
    }
    return value.toString();
}

ExportSheet listSheet(const QString& title, const QStringList& headers, const QVector<QStringList>& rows,
                      const QVector<int>& dateColumns, const QVector<int>& countColumns)
{
    ExportSheet sheet = listFrame(title, headers, dateColumns, countColumns);
    for (const QStringList& row : rows) {
        QVector<QVariant> cells;
        // The headers set the width: a shorter row is filled up with empty text, and cells beyond
        // the last header are dropped.
        for (int column = 0; column < headers.size(); ++column)
            cells.append(typedCell(row.value(column), sheet.kinds.at(column)));
        sheet.rows.append(cells);
    }
    sheet.totals = listTotals(static_cast<int>(headers.size()), rows, countColumns);
    return sheet;
}

ExportSheet shownListSheet(const QString& title, const QStringList& headers, const QVector<QStringList>& rows)
{
    const ShownColumns columns = shownColumns(headers);
    return listSheet(title, headers, rows, columns.dates, columns.counts);
}

QVector<QStringList> shownListTotals(const QStringList& headers, const QVector<QStringList>& rows)
{
    // Only the counts are read: the grid shows long lists, and this runs while it waits.
    const ShownColumns columns = shownColumns(headers);
    // No cell of the rows is converted; the frame only tells totalRows() the kind of each column.
    ExportSheet sheet = listFrame(QString(), headers, columns.dates, columns.counts);
    sheet.totals = listTotals(static_cast<int>(headers.size()), rows, columns.counts);
    return totalRows(sheet);
}

ExportSheet matrixSheet(const QString& title, const QString& categoryTitle, const ChartMatrix& matrix)
{
    QStringList headers{categoryTitle};
    headers += matrix.columnLabels;
    QVector<QStringList> rows;
    for (int row = 0; row < matrix.rowCount(); ++row) {
        QStringList cells{matrix.rowLabels.at(row)};
        for (int column = 0; column < matrix.columnCount(); ++column)
            cells.append(QString::number(matrix.values.at(column).value(row)));
        if (!matrix.incomplete.isEmpty())
            cells.append(matrix.incomplete.at(row) ? incompleteMarkText : QString());
        rows.append(cells);
    }
    QVector<int> countColumns;
    // Runs before the mark column's header is appended below; otherwise that column would be
    // summed as a count.
    for (int column = 1; column < headers.size(); ++column)
        countColumns.append(column);
    if (!matrix.incomplete.isEmpty())
        headers.append(incompleteColumn);
    const QVector<int> dateColumns = categoryTitle == QLatin1String("Datum") ? QVector<int>{0} : QVector<int>{};
    return listSheet(title, headers, rows, dateColumns, countColumns);
}

QStringList rowTexts(const ExportSheet& sheet, const QVector<QVariant>& cells)
{
    QStringList texts;
    // value() yields an empty cell beyond the row's end, so the result has exactly one text per
    // header.
    for (int column = 0; column < sheet.columnCount(); ++column)
        texts.append(cellText(cells.value(column), sheet.kinds.value(column)));
    return texts;
}

QVector<QStringList> totalRows(const ExportSheet& sheet)
{
    QVector<QStringList> rows;
    for (const auto& row : sheet.totals)
        rows.append(rowTexts(sheet, row));
    return rows;
}

QVector<QStringList> shownRows(const ExportSheet& sheet)
{
    QVector<QStringList> rows;
    for (const auto& row : sheet.rows)
        rows.append(rowTexts(sheet, row));
    return rows + totalRows(sheet);
}
