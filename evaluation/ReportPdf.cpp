/*
 * Turns an evaluation sheet into a table printout on A4 and lets printTable draw it through a
 * QPdfWriter. write() sets up the page first, then gathers title, note, margins and table;
 * whatever error text printTable returns is replaced by one message naming the file. The page
 * setup and that message also serve SummaryPdf.
 */
#include "evaluation/ReportPdf.h"

#include "ui/TablePrinter.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>

namespace {

constexpr double marginMm = 15;

PrintTable printTableOf(const ExportSheet& sheet)
{
    PrintTable table;
    table.headers = sheet.headers;
    table.rows = shownRows(sheet);
    // The index of the first row after the sheet's own: with 24 rows, the totals start at 24.
    table.totalsFrom = static_cast<int>(sheet.rows.size());
    for (ExportSheet::Kind kind : sheet.kinds)
        table.rightAligned.append(kind == ExportSheet::Kind::Number || kind == ExportSheet::Kind::Percent);
    return table;
}

} // namespace

namespace ReportPdf {

void setUpA4(QPdfWriter& writer, const QString& title)
{
    writer.setResolution(resolution);
    writer.setTitle(title);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without page margins the origin is the paper's corner, so the drawing code has to keep its
    // own distance, here marginMm.
    writer.setPageMargins(QMarginsF(), QPageLayout::Millimeter);
}

QString notWritten(const QString& path)
{
    return QStringLiteral("Die Datei ") + QFileInfo(path).fileName() +
           QStringLiteral(" kann nicht geschrieben werden.");
}

QString write(const ExportSheet& sheet, const QString& path)
{
    QPdfWriter writer(path);
    setUpA4(writer, sheet.title);
    TablePrintout printout;
    printout.title.append(sheet.title);
    if (!sheet.note.isEmpty())
        printout.title.append(sheet.note);
    printout.titleTopMm = marginMm;
    printout.margins = PageMargins{marginMm, marginMm, marginMm, marginMm};
    printout.table = printTableOf(sheet);
    return printTable(writer, printout).isEmpty() ? QString() : notWritten(path);
}

} // namespace ReportPdf
