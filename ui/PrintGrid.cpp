/*
 * Turns a grid's model into a TablePrintout for printTable and passes its error text on, joining
 * data and total rows into one list with totalsFrom marking the seam.
 */
#include "ui/PrintGrid.h"

#include "ui/FlexGrid.h"

#include <QPageLayout>
#include <QPrinter>
#include <QRegularExpression>

namespace {

QString withoutLineBreaks(QString text)
{
    while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// A column whose cells are all numbers (or empty), as the grid shows them: "12", "-3", "6,17".
QVector<bool> numberColumns(int columns, const QVector<QStringList>& rows)
{
    // The decimal sign is a comma: "6,17" passes, while a single "6.17" or "-" makes the whole
    // column text.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(,[0-9]+)?$"));
    QVector<bool> numbers(columns, true);
    for (const QStringList& row : rows)
        for (int column = 0; column < columns; ++column)
            if (!row.value(column).isEmpty() && !number.match(row.value(column)).hasMatch())
                numbers[column] = false;
    return numbers;
}

} // namespace

QString PrintGrid(QPrinter& printer, const FlexGrid& grid, const PageMargins& margins, const QString& headerLine,
                  const QString& secondLine)
{
    // Without columns nothing is printed, and the empty result reads as success.
    if (grid.cols() == 0) {
        printer.setPageOrientation(QPageLayout::Portrait);
        return {};
    }
    // printTable measures from the paper's corner, so full-page mode has to be set before it runs.
    printer.setFullPage(true);
    TablePrintout printout;
    printout.title.append(withoutLineBreaks(headerLine));
    if (!secondLine.isEmpty())
        printout.title.append(withoutLineBreaks(secondLine));
    printout.margins = margins;
    printout.table.headers = grid.model().headers();
    printout.table.rows = grid.model().rows() + grid.model().totals();
    printout.table.totalsFrom = static_cast<int>(grid.model().rows().size());
    printout.table.rightAligned = numberColumns(grid.cols(), printout.table.rows);
    return printTable(printer, printout);
}
