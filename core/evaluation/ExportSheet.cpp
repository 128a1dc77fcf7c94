#include "core/evaluation/ExportSheet.h"

#include "core/support/DateValues.h"

#include <QLocale>
#include <cmath>

namespace {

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
    if (value == std::round(value))
        return locale.toString(static_cast<qint64>(value));
    QString text = locale.toString(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

// A moved column order may put a count first; the labels then go to the first other column.
int firstColumnOutside(const QVector<int>& columns, int columnCount)
{
    for (int column = 0; column < columnCount; ++column)
        if (!columns.contains(column))
            return column;
    return 0;
}

} // namespace

QString cellText(const QVariant& value, ExportSheet::Kind kind)
{
    if (value.isNull())
        return QString();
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
    QVector<double> sums(headers.size(), 0);
    for (const QStringList& row : rows) {
        QVector<QVariant> cells;
        for (int column = 0; column < headers.size(); ++column) {
            const QString text = row.value(column);
            QVariant cell = text;
            if (sheet.kinds[column] == ExportSheet::Kind::Date) {
                const QDate day = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
                cell = day.isValid() ? QVariant(day) : QVariant(text);
            } else if (sheet.kinds[column] == ExportSheet::Kind::Number) {
                bool ok = false;
                const double number = text.toDouble(&ok);
                cell = ok ? QVariant(number) : QVariant();
                sums[column] += ok ? number : 0;
            }
            cells.append(cell);
        }
        sheet.rows.append(cells);
    }
    QVector<QVariant> sumRow(headers.size());
    QVector<QVariant> averageRow(headers.size());
    const int labelColumn = firstColumnOutside(countColumns, static_cast<int>(headers.size()));
    sumRow[labelColumn] = QStringLiteral("Summe");
    averageRow[labelColumn] = QStringLiteral("Mittelwert");
    for (int column : countColumns) {
        sumRow[column] = sums[column];
        averageRow[column] = rows.isEmpty() ? 0.0 : sums[column] / rows.size();
    }
    sheet.totals = {sumRow, averageRow};
    return sheet;
}

ExportSheet shownListSheet(const QString& title, const QStringList& headers, const QVector<QStringList>& rows)
{
    QVector<int> dateColumns;
    QVector<int> countColumns;
    for (int column = 0; column < headers.size(); ++column) {
        if (headers.at(column) == QLatin1String("Datum"))
            dateColumns.append(column);
        else if (headers.at(column) == QStringLiteral("Häufigkeit"))
            countColumns.append(column);
    }
    return listSheet(title, headers, rows, dateColumns, countColumns);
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
        rows.append(cells);
    }
    QVector<int> countColumns;
    for (int column = 1; column < headers.size(); ++column)
        countColumns.append(column);
    const QVector<int> dateColumns = categoryTitle == QLatin1String("Datum") ? QVector<int>{0} : QVector<int>{};
    return listSheet(title, headers, rows, dateColumns, countColumns);
}

QStringList rowTexts(const ExportSheet& sheet, const QVector<QVariant>& cells)
{
    QStringList texts;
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
