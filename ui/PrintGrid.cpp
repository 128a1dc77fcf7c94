/*
 * Prints a grid as a ruled table over as many pages as its rows need. PrintGrid converts
 * millimetres and twips to device units at the printer's resolution, settles column widths and row
 * height once, and derives the rows per page and the page count. Its loop then draws the header
 * lines, footer, column titles and a slice of the rows on each page. drawRow measures with the
 * painter's current font, so the font is set before it is called.
 */
#include "ui/PrintGrid.h"

#include "ui/FlexGrid.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace {

constexpr double mmPerInch = 25.4;
constexpr double twipsPerInch = 1440.0;
constexpr double headerLineMm = 10.0;

double mmToDevice(double mm, const QPrinter& printer)
{
    // At 600 dpi, 10 mm come to about 236 device units.
    return mm / mmPerInch * printer.resolution();
}

// Column widths on paper: the grid's widths, at least as wide as the column titles, narrowed
// together when they exceed the page.
QVector<double> paperWidths(const FlexGrid& grid, const QPrinter& printer, const QFontMetricsF& titleMetrics,
                            double available)
{
    QVector<double> widths;
    double total = 0;
    for (int column = 0; column < grid.cols(); ++column) {
        // The extra font height leaves room for the cell padding on both sides of the title.
        const double title = titleMetrics.horizontalAdvance(grid.textMatrix(0, column)) + titleMetrics.height();
        const double width = std::max(title, grid.colWidthTwips(column) / twipsPerInch * printer.resolution());
        widths.append(width);
        total += width;
    }
    // One common factor keeps the proportions: widths 300 and 600 with 450 available become 150
    // and 300.
    if (total > available && total > 0)
        for (double& width : widths)
            width *= available / total;
    return widths;
}

void drawRow(QPainter& painter, const QStringList& cells, const QVector<double>& widths, double left, double top,
             double height)
{
    double x = left;
    const double padding = height * 0.15;
    for (int column = 0; column < widths.size(); ++column) {
        const QRectF cell(x, top, widths[column], height);
        painter.drawRect(cell);
        const QRectF textRect = cell.adjusted(padding, 0, -padding, 0);
        // Text too long for its cell is shortened with an ellipsis so it does not run into the
        // next one.
        const QString text =
            painter.fontMetrics().elidedText(cells.value(column), Qt::ElideRight, static_cast<int>(textRect.width()));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
        x += widths[column];
    }
}

QString withoutLineBreaks(QString text)
{
    while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace

QString pageNumberText(int page, int pages)
{
    return QStringLiteral("Seite ") + QString::number(page) + QStringLiteral(" von ") + QString::number(pages);
}

QString PrintGrid(QPrinter& printer, const FlexGrid& grid, const PageMargins& margins, const QString& headerLine,
                  const QString& secondLine)
{
    printer.setPageOrientation(QPageLayout::Portrait);
    if (grid.cols() == 0)
        return {};
    // Full page puts the origin at the paper's corner, so the margins below are measured from the
    // paper edge.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("Der Drucker konnte nicht geöffnet werden.");

    const QRectF page(QPointF(0, 0), printer.pageLayout().fullRectPixels(printer.resolution()).size());
    const QRectF rowArea(mmToDevice(margins.left, printer), mmToDevice(margins.top, printer),
                         page.width() - mmToDevice(margins.left, printer) - mmToDevice(margins.right, printer),
                         page.height() - mmToDevice(margins.top, printer) - mmToDevice(margins.bottom, printer));
    QFont lineFont = painter.font();
    lineFont.setPointSizeF(11);
    QFont cellFont = lineFont;
    cellFont.setPointSizeF(10);
    QFont titleFont = cellFont;
    titleFont.setBold(true);

    painter.setFont(cellFont);
    const double rowHeight = painter.fontMetrics().height() * 1.4;
    const QVector<double> widths = paperWidths(grid, printer, QFontMetricsF(titleFont, &printer), rowArea.width());
    const QVector<QStringList> rows = grid.model().rows() + grid.model().totals();
    const int dataRows = static_cast<int>(grid.model().rows().size());
    // The column titles take one row per page, and at least one row remains so the loop advances.
    // Room for 22 rows leaves 21; 50 rows then need (50 + 20) / 21 = 3 pages, starting at rows 0,
    // 21 and 42.
    const int rowsPerPage = std::max(1, static_cast<int>(rowArea.height() / rowHeight) - 1);
    const int pages = std::max(1, static_cast<int>((rows.size() + rowsPerPage - 1) / rowsPerPage));
    const QString line = withoutLineBreaks(headerLine);
    const double lineTop = mmToDevice(headerLineMm, printer);

    int next = 0;
    // The body runs once even without rows, so a grid with columns but no rows still yields a page
    // with titles and footer.
    do {
        if (next > 0 && !printer.newPage())
            return QStringLiteral("Eine neue Seite konnte nicht begonnen werden.");
        painter.setFont(lineFont);
        const double lineLeft = mmToDevice(headerLineMm, printer);
        painter.drawText(QPointF(lineLeft, lineTop + painter.fontMetrics().ascent()), line);
        if (!secondLine.isEmpty())
            painter.drawText(
                QPointF(lineLeft, lineTop + painter.fontMetrics().height() + painter.fontMetrics().ascent()),
                withoutLineBreaks(secondLine));
        const QRectF footer(rowArea.left(), rowArea.bottom(), rowArea.width(), page.height() - rowArea.bottom());
        painter.drawText(footer, Qt::AlignCenter, pageNumberText(next / rowsPerPage + 1, pages));
        painter.setFont(titleFont);
        drawRow(painter, grid.model().headers(), widths, rowArea.left(), rowArea.top(), rowHeight);
        const int last = std::min(static_cast<int>(rows.size()), next + rowsPerPage);
        for (int row = next; row < last; ++row) {
            // Rows from dataRows on are totals and print bold, as on screen.
            painter.setFont(row < dataRows ? cellFont : titleFont);
            // The added 1 skips the title row at the top of the area.
            drawRow(painter, rows.at(row), widths, rowArea.left(), rowArea.top() + (row - next + 1) * rowHeight,
                    rowHeight);
        }
        next = last;
    } while (next < rows.size());
    painter.end();
    return {};
}
