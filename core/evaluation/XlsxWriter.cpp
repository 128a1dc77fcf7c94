/*
 * Writes an ExportSheet as an Excel workbook by way of libxlsxwriter. write lets writeWorkbook
 * build the file in a scratch directory and copies it to the target only once it is complete.
 * writeSheet puts the header in the first row, the data from the second and the totals right
 * below; the sum formulas rely on this layout. Of several library errors the first is kept and
 * travels up as a German message, an empty text meaning success. Worksheet and formats belong to
 * the workbook and must not be used after workbook_close.
 */
#include "core/evaluation/XlsxWriter.h"

#include "core/support/WriteFailure.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cmath>
#include <xlsxwriter.h>

namespace {

constexpr double columnWidth = 14;
constexpr int letters = 26;

struct Formats {
    lxw_format* header = nullptr;
    lxw_format* label = nullptr;
    lxw_format* date = nullptr;
    lxw_format* dateTime = nullptr;
    lxw_format* month = nullptr;
    lxw_format* count = nullptr;
    lxw_format* decimal = nullptr;
    lxw_format* percent = nullptr;
};

lxw_format* numberFormat(lxw_workbook* workbook, const char* pattern)
{
    lxw_format* format = workbook_add_format(workbook);
    format_set_num_format(format, pattern);
    return format;
}

Formats addFormats(lxw_workbook* workbook)
{
    Formats formats;
    formats.header = workbook_add_format(workbook);
    format_set_bold(formats.header);
    formats.label = workbook_add_format(workbook);
    format_set_bold(formats.label);
    formats.date = numberFormat(workbook, "dd.mm.yyyy");
    formats.dateTime = numberFormat(workbook, "dd.mm.yyyy hh:mm");
    formats.month = numberFormat(workbook, "mm.yyyy");
    formats.count = numberFormat(workbook, "0");
    formats.decimal = numberFormat(workbook, "0.00");
    formats.percent = numberFormat(workbook, "0.0%");
    return formats;
}

lxw_datetime excelMoment(const QDateTime& moment)
{
    const QDate day = moment.date();
    const QTime time = moment.time();
    return lxw_datetime{day.year(), day.month(), day.day(), time.hour(), time.minute(), 0};
}

lxw_format* numberFormatOf(const Formats& formats, ExportSheet::Kind kind, double value)
{
    if (kind == ExportSheet::Kind::Percent)
        return formats.percent;
    // Whole values show no decimals, others two: 12 takes the count format, 12.5 the decimal one.
    return value == std::round(value) ? formats.count : formats.decimal;
}

lxw_error writeCell(lxw_worksheet* sheet, int row, int column, const QVariant& value, ExportSheet::Kind kind,
                    const Formats& formats)
{
    // A null value leaves the cell empty instead of turning into a 0 or a date.
    if (value.isNull())
        return LXW_NO_ERROR;
    // Text wins over the column's kind, so a label can stand in a date or number column without
    // being converted.
    if (value.typeId() == QMetaType::QString)
        return worksheet_write_string(sheet, row, column, value.toString().toUtf8().constData(), nullptr);
    switch (kind) {
    case ExportSheet::Kind::Date:
    case ExportSheet::Kind::Month: {
        // The library takes a full moment even for a plain day, so midnight is added; neither
        // format shows it.
        lxw_datetime day = excelMoment(QDateTime(value.toDate(), QTime(0, 0)));
        return worksheet_write_datetime(sheet, row, column, &day,
                                        kind == ExportSheet::Kind::Date ? formats.date : formats.month);
    }
    case ExportSheet::Kind::DateTime: {
        lxw_datetime moment = excelMoment(value.toDateTime());
        return worksheet_write_datetime(sheet, row, column, &moment, formats.dateTime);
    }
    case ExportSheet::Kind::Number:
    case ExportSheet::Kind::Percent: {
        const double number = value.toDouble();
        // Excel's percent format multiplies by 100 for display, so 12.2 is stored as 0.122 to show
        // as 12.2 %.
        const double stored = kind == ExportSheet::Kind::Percent ? number / 100 : number;
        return worksheet_write_number(sheet, row, column, stored, numberFormatOf(formats, kind, number));
    }
    case ExportSheet::Kind::Text:
        break;
    }
    return worksheet_write_string(sheet, row, column, value.toString().toUtf8().constData(), nullptr);
}

// The sum row: formulas over the data rows where the column is summed, Excel keeping our result.
lxw_error writeSumCell(lxw_worksheet* sheet, int row, int column, int dataRows, const QVariant& value,
                       const Formats& formats)
{
    // Excel counts rows from 1 and the header takes the first, so the data starts in row 2: with
    // 31 data rows, column 1 gets "=SUM(B2:B32)".
    const QString name = XlsxWriter::columnName(column);
    const QByteArray formula = (QStringLiteral("=SUM(") + name + QStringLiteral("2:") + name +
                                QString::number(dataRows + 1) + QLatin1Char(')'))
                                   .toUtf8();
    // Stored beside the formula, so that a program which does not recalculate still shows the sum.
    const double number = value.toDouble();
    return worksheet_write_formula_num(sheet, row, column, formula.constData(),
                                       numberFormatOf(formats, ExportSheet::Kind::Number, number), number);
}

lxw_error writeSheet(lxw_workbook* workbook, const ExportSheet& sheet)
{
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, "Auswertung");
    const Formats formats = addFormats(workbook);
    lxw_error error = LXW_NO_ERROR;
    // Remembers the first error and ignores later ones. Writing goes on after an error, so the
    // caller still gets to close the workbook.
    const auto keep = [&error](lxw_error result) {
        if (error == LXW_NO_ERROR)
            error = result;
    };
    const int columns = sheet.columnCount();
    const int dataRows = static_cast<int>(sheet.rows.size());
    // The library wants the last column, counted from 0; max keeps it from becoming -1 for a sheet
    // without columns.
    keep(worksheet_set_column(worksheet, 0, static_cast<lxw_col_t>(std::max(0, columns - 1)), columnWidth, nullptr));
    for (int column = 0; column < columns; ++column)
        keep(worksheet_write_string(worksheet, 0, column, sheet.headers.at(column).toUtf8().constData(),
                                    formats.header));
    worksheet_freeze_panes(worksheet, 1, 0);
    // value() gives a null variant where a row is shorter than the header, hence an empty cell.
    // headers, kinds and summed are read with at() and need an entry for every column.
    for (int row = 0; row < dataRows; ++row)
        for (int column = 0; column < columns; ++column)
            keep(writeCell(worksheet, row + 1, column, sheet.rows.at(row).value(column), sheet.kinds.at(column),
                           formats));
    for (int total = 0; total < sheet.totals.size(); ++total) {
        const int row = dataRows + 1 + total;
        const QVector<QVariant>& cells = sheet.totals.at(total);
        for (int column = 0; column < columns; ++column) {
            const QVariant cell = cells.value(column);
            // Only the first totals row can hold formulas, and only in summed columns; other
            // totals are written as the values given. Without data rows this row would be row 2
            // itself, and "=SUM(B2:B1)" would include its own cell.
            if (total == 0 && sheet.summed.at(column) && dataRows > 0)
                keep(writeSumCell(worksheet, row, column, dataRows, cell, formats));
            else if (cell.typeId() == QMetaType::QString)
                keep(worksheet_write_string(worksheet, row, column, cell.toString().toUtf8().constData(),
                                            formats.label));
            else
                keep(writeCell(worksheet, row, column, cell, sheet.kinds.at(column), formats));
        }
    }
    return error;
}

QString writeWorkbook(const ExportSheet& sheet, const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* workbook = workbook_new(file.constData());
    if (!workbook)
        return QStringLiteral("Die Arbeitsmappe kann nicht angelegt werden.");
    // The properties hold a bare pointer into this array, so it has to live until
    // workbook_set_properties has copied the text.
    QByteArray title = sheet.title.toUtf8();
    lxw_doc_properties properties{};
    properties.title = title.data();
    workbook_set_properties(workbook, &properties);
    const lxw_error written = writeSheet(workbook, sheet);
    // Closing writes the file and frees the workbook, so it must happen even after a failed write.
    // It can fail on its own, but an earlier error takes precedence in the message.
    const lxw_error closed = workbook_close(workbook);
    const lxw_error error = written != LXW_NO_ERROR ? written : closed;
    if (error != LXW_NO_ERROR)
        return QStringLiteral("Die Arbeitsmappe kann nicht angelegt werden (") +
               QString::fromUtf8(lxw_strerror(error)) + QLatin1Char(')');
    return QString();
}

} // namespace

namespace XlsxWriter {

QString columnName(int column)
{
    QString name;
    // Letters come from the last to the first, in a base of 26 without a zero, hence the - 1 in
    // both places. Column 27 starts with rest 28, which gives "B", then rest 1 gives "A": "AB".
    for (int rest = column + 1; rest > 0; rest = (rest - 1) / letters)
        name.prepend(QLatin1Char(static_cast<char>('A' + (rest - 1) % letters)));
    return name;
}

QString write(const ExportSheet& sheet, const QString& path)
{
    // The library writes into a file of its own and reports trouble on standard error; the
    // finished workbook then replaces the target as a whole, or the target stays as it was.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return QStringLiteral("Die Arbeitsmappe kann nicht angelegt werden (") + scratch.errorString() +
               QLatin1Char(')');
    const QString built = scratch.filePath(QStringLiteral("auswertung.xlsx"));
    const QString error = writeWorkbook(sheet, built);
    if (!error.isEmpty())
        return error;
    // Declared after scratch and so destroyed before it: the built file is closed by the time its
    // directory is removed.
    QFile workbook(built);
    QSaveFile target(path);
    // commit is reached only after everything was read and written; if an earlier step fails,
    // QSaveFile discards its temporary file and leaves the target alone.
    if (workbook.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly) &&
        target.write(workbook.readAll()) >= 0 && target.commit())
        return QString();
    return fileWriteFailure(path);
}

} // namespace XlsxWriter
