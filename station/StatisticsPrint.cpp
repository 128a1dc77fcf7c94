/*
 * Draws the statistics table on a printer, page by page, with positions in millimetres.
 * DruckeTabelle turns the grid's column widths into a format string such as ">20|35", then passes
 * the headers and each row to DruckeZeile, which has ZellText fit each cell to its entry.
 * TabellenSeite carries the vertical position and the metrics of the current font, so setFont must
 * precede the lines it is meant for.
 */
#include "station/StatisticsPrint.h"

#include "core/maintenance/StatisticsModel.h"

#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QStringList>

namespace {

constexpr double mmPerInch = 25.4;
constexpr double leftMarginMm = 20;
constexpr double topMm = 10;
constexpr double bottomMm = 10;
constexpr double headerGapMm = 5;

bool isSign(QChar c)
{
    return c == QLatin1Char('>') || c == QLatin1Char('^');
}

// One page after the other, lengths in millimetres from the top left of the printable area.
class TabellenSeite {
public:
    TabellenSeite(QPainter& painter, QPrinter& printer)
        : m_painter(painter), m_printer(printer), m_metrics(painter.font(), &printer)
    {
    }

    void setFont(int points, bool bold)
    {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(points);
        font.setBold(bold);
        m_painter.setFont(font);
        // The metrics must follow the painter's font, or widths and line heights would be measured
        // for the previous one. Passing the printer makes them count in its resolution, not the
        // screen's.
        m_metrics = QFontMetricsF(font, &m_printer);
    }

    double scaleWidth() const { return m_printer.pageLayout().paintRect(QPageLayout::Millimeter).width(); }
    double widthMm(const QString& text) const { return toMm(m_metrics.horizontalAdvance(text)); }
    void skip(double mm) { m_y += mm; }

    void printLine(double x, const QString& text)
    {
        makeRoom();
        printAt(x, text);
        m_y += toMm(m_metrics.height());
    }

    void DruckeZeile(double x, const QString& formats, const QString& cells)
    {
        const QStringList formatList = formats.split(QLatin1Char('|'));
        QStringList cellList = cells.split(QLatin1Char('|'));
        while (cellList.size() < formatList.size())
            cellList.append(QString());
        makeRoom();
        const TextWidth width = [this](const QString& text) { return widthMm(text); };
        // Runs over the formats, so surplus cells are dropped. The rows built in DruckeTabelle
        // rely on this: "a|b|" splits into three parts, the last one empty.
        for (int i = 0; i < formatList.size(); ++i) {
            printAt(x, ZellText(cellList.at(i), formatList.at(i), width));
            // Advances by the column's width, not the text's, so columns line up whatever the
            // cells hold.
            x += formatBreite(formatList.at(i));
        }
        m_y += toMm(m_metrics.height());
    }

private:
    // At 600 dots per inch, 300 device units are 12.7 mm; toDevice is the inverse.
    double toMm(double device) const { return device * mmPerInch / m_printer.resolution(); }
    double toDevice(double mm) const { return mm / mmPerInch * m_printer.resolution(); }

    void printAt(double x, const QString& text)
    {
        // drawText expects the baseline, so the ascent is added to make m_y the top of the line.
        m_painter.drawText(QPointF(toDevice(x), toDevice(m_y) + m_metrics.ascent()), text);
    }

    void makeRoom()
    {
        const double pageHeight = m_printer.pageLayout().paintRect(QPageLayout::Millimeter).height();
        // With a printable height of 297 mm a line must end by 287. The first condition keeps a
        // line too tall for any page from producing empty pages, and if newPage fails the position
        // stays where it is.
        if (m_y > topMm && m_y + toMm(m_metrics.height()) > pageHeight - bottomMm && m_printer.newPage())
            m_y = topMm;
    }

    QPainter& m_painter;
    QPrinter& m_printer;
    QFontMetricsF m_metrics;
    double m_y = topMm;
};

} // namespace

// ">20" and "20" both give 20; an empty entry or one that is no number gives 0.
double formatBreite(const QString& format)
{
    return (!format.isEmpty() && isSign(format.front()) ? format.mid(1) : format).toDouble();
}

QString ZellText(const QString& text, const QString& format, const TextWidth& widthMm)
{
    double width = formatBreite(format);
    QString cell = text;
    while (cell.endsWith(QLatin1Char(' ')))
        cell.chop(1);
    const bool right = format.startsWith(QLatin1Char('>'));
    const bool centred = format.startsWith(QLatin1Char('^'));
    const double blank = widthMm(QStringLiteral(" "));
    // Keeps room for the blank appended at the end. With ">10", a blank of 1 and a text of 5, the
    // text is padded to 9 and ends at 10.
    if (right)
        width -= blank;
    while (!cell.isEmpty() && widthMm(cell) > width)
        cell.chop(1);
    // A blank without width would never fill the cell, and the padding loops would not end.
    if (blank <= 0)
        return cell;
    if (centred) {
        // Adds two blanks per step and may overshoot: width 10, blank 1 and a text of 5 go through
        // 7 and 9 to 11.
        while (widthMm(cell) < width)
            cell = QLatin1Char(' ') + cell + QLatin1Char(' ');
    } else if (right) {
        while (widthMm(cell) < width)
            cell.prepend(QLatin1Char(' '));
        cell.append(QLatin1Char(' '));
    }
    return cell;
}

// Grid widths 100, 200 and 100 on 150 mm are 25, 50 and 25 percent. With the middle column
// right-aligned the result is "38|>75|38", which shows that rounding can make the sum differ
// slightly from the printable width.
QString spaltenFormate(const QVector<int>& gridWidths, const QVector<Qt::Alignment>& alignments,
                       double printableWidthMm)
{
    double total = 0;
    for (int width : gridWidths)
        total += width;
    QStringList entries;
    for (int column = 0; column < gridWidths.size(); ++column) {
        // Without any grid width every entry becomes 0 instead of dividing by zero.
        const int percent = total > 0 ? qRound(gridWidths.at(column) / total * 100) : 0;
        const int millimetres = qRound(printableWidthMm / 100 * percent);
        // value returns an empty alignment for a column beyond the list, which means left-aligned.
        const Qt::Alignment alignment = alignments.value(column);
        const QString sign = alignment & Qt::AlignRight     ? QStringLiteral(">")
                             : alignment & Qt::AlignHCenter ? QStringLiteral("^")
                                                            : QString();
        entries.append(sign + QString::number(millimetres));
    }
    return entries.join(QLatin1Char('|'));
}

bool DruckeTabelle(QPrinter& printer, const StatisticsModel& model, const QVector<int>& gridWidths, bool landscape,
                   const QString& title)
{
    // Orientation and margins must be settled before the painter begins, as they determine the
    // first page. The printer's margins are zero because this code keeps its own distances.
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    TabellenSeite seite(painter, printer);

    seite.setFont(12, false);
    seite.printLine(leftMarginMm, title);

    QVector<Qt::Alignment> alignments;
    QStringList headers;
    for (int column = 0; column < gridWidths.size(); ++column) {
        alignments.append(StatisticsModel::isRightAligned(column) ? Qt::AlignRight : Qt::AlignLeft);
        headers.append(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    }
    // The left margin is taken off on both sides: a printable width of 210 mm leaves 170 for the
    // columns.
    const QString formats = spaltenFormate(gridWidths, alignments, seite.scaleWidth() - 2 * leftMarginMm);

    seite.setFont(9, true);
    seite.DruckeZeile(leftMarginMm, formats, headers.join(QLatin1Char('|')));
    seite.setFont(8, false);
    seite.skip(headerGapMm);
    for (int row = 0; row < model.rowCount(); ++row) {
        QString cells;
        for (int column = 0; column < gridWidths.size(); ++column)
            cells += model.FeldInhalt(row, column) + QLatin1Char('|');
        seite.DruckeZeile(leftMarginMm, formats, cells);
    }
    // Finishes the print job; seite draws through this painter, so nothing may be printed with it
    // afterwards.
    painter.end();
    return true;
}
