/*
 * Composes the texts of a printout and prints a chart with its legend in two passes. PageFlow
 * first gives every block a page and a rectangle, without drawing; printChart() then walks the
 * placed blocks in order and draws them. Laying everything out first is what lets the first page
 * already name the total number of pages. Both passes have to use the same fonts, text flags and
 * printer metrics, or the drawn text no longer fits its rectangles.
 */
#include "evaluation/PrintJob.h"

#include "ui/TablePrinter.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>

namespace PrintJob {

QString periodWord(const QString& panel1)
{
    // The search starts at index 1, so a match at the very beginning of the text does not count.
    return panel1.indexOf(QStringLiteral("die Periode"), 1) >= 0 ? QStringLiteral("täglich ")
                                                                 : QStringLiteral("stündlich ");
}

QString chartPrintText(const QString& panel2, const QString& localIP, const QString& panel1, const QStringList& inputs,
                       const ZaehlerTotals& totals)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = panel2 + QStringLiteral("statistik für IP ") + localIP + crlf + crlf + panel1 + QLatin1Char('\r');
    const QString word = periodWord(panel1);
    for (int column = 0; column < totals.summe.size(); ++column) {
        // Sums, averages and input names run in parallel by column. An average must exist for
        // every sum above 0, while a missing input name just prints as empty quotes.
        if (totals.summe.at(column) <= 0)
            continue;
        if (column > 0)
            text += crlf;
        text += QString::number(totals.summe.at(column)) +
                QStringLiteral(" Kunden wurden während dieser Periode am Tallero '") + inputs.value(column) +
                QStringLiteral("' gezählt.") + QStringLiteral(" Mittlerer Durchschnitt von ") + word +
                QString::number(totals.mittel.at(column)) + QStringLiteral(" Kunden.");
    }
    return text;
}

QString gridHeaderLine(const QString& panel2, const QString& localIP, const QString& panel1)
{
    return panel2 + QStringLiteral("statistik für IP ") + localIP + QStringLiteral(" - ") + panel1 + QLatin1Char('\r');
}

namespace {

enum class Block { Text, Chart, LegendTitle, LegendEntry };

// Where one thing goes: its page (from 0) and rectangle.
struct Placed {
    Block block;
    // The line of text or the legend entry to draw, depending on the block; 0 for the chart and
    // the legend title.
    int index;
    int page;
    QRectF rect;
};

// Fills pages from the top; a block that does not fit on what is left of a page starts the next.
class PageFlow {
public:
    explicit PageFlow(const QRectF& content) : m_content(content), m_top(content.top()) {}

    double left() const { return m_content.bottom() - m_top; }
    double height() const { return m_content.height(); }
    void newPage()
    {
        ++m_page;
        m_top = m_content.top();
    }
    // Records a block at the current top without moving it, so several blocks can stand side by
    // side in one row; the caller moves on with advance(). A negative width means the full content
    // width.
    void place(Block block, int index, double height, double x = 0, double width = -1)
    {
        // A block taller than a whole page stays at the top of a fresh page instead of leaving an
        // empty one behind, and then runs past the bottom.
        if (height > left() && m_top > m_content.top())
            newPage();
        m_placed.append(
            {block, index, m_page, QRectF(m_content.left() + x, m_top, width < 0 ? m_content.width() : width, height)});
    }
    // May go past the bottom edge; left() is then negative and the next place() starts a new page.
    void advance(double height) { m_top += height; }
    const QVector<Placed>& placed() const { return m_placed; }
    int pages() const { return m_page + 1; }

private:
    QRectF m_content;
    double m_top;
    int m_page = 0;
    QVector<Placed> m_placed;
};

// The share of the content height that has to be left for the chart, otherwise it moves to the
// next page.
constexpr double chartShareOfPage = 0.55;
constexpr double textPoints = 11;
constexpr double legendPoints = 9;
// A legend entry's sample, in units of 0.6 of its line's height: long enough for three dashes.
constexpr double legendUnitShare = 0.6;
constexpr double sampleLength = 4;
// Qt's dash pattern is 4 pen widths of line and 2 of gap. At 0.25 units that makes 1 and 0.5, so a
// sample of 4 units holds exactly three dashes: 0 to 1, 1.5 to 2.5 and 3 to 4.
constexpr double sampleWidth = 0.25;
constexpr double textIndent = sampleLength + 0.6;
// Between an entry's name and the next column's sample, in line heights.
constexpr double columnGap = 0.8;

QStringList textLines(const QString& text)
{
    // The pair comes first in the pattern so that it counts as one break; a lone carriage return,
    // as chartPrintText() puts after the panel text, breaks the line too. Empty lines become a
    // space so that they still measure a line's height.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    for (QString& line : lines)
        if (line.isEmpty())
            line = QStringLiteral(" ");
    return lines;
}

// Lays the legend out as a grid of equal columns, as wide as the longest name needs. printChart()
// calls it twice, once on a trial flow to learn the height and once for real, so it must depend on
// nothing but its arguments.
void placeLegend(PageFlow& flow, const QVector<LegendEntry>& legend, const QFontMetricsF& metrics, double width)
{
    double widest = 0;
    for (const LegendEntry& entry : legend)
        widest = std::max(widest, metrics.horizontalAdvance(entry.name));
    const double lineHeight = metrics.height() * 1.3;
    // Sample and gaps take 0.6 * 4.6 + 0.8 = 3.56 line heights beside the name. Capping at the
    // full width keeps one column possible for very long names.
    const double columnWidth = std::min(width, widest + lineHeight * (legendUnitShare * textIndent + columnGap));
    const int columns = std::max(1, static_cast<int>(width / columnWidth));
    // Rounds up: 7 entries in 3 columns need 3 rows.
    const int rows = static_cast<int>((legend.size() + columns - 1) / columns);
    const double below = rows * lineHeight;
    if (below > flow.left()) {
        flow.newPage();
        flow.place(Block::LegendTitle, 0, lineHeight * 1.5);
        flow.advance(lineHeight * 1.5);
    }
    // Row by row, so a legend longer than a page goes on over the next one.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Entries read down the columns although they are placed by row. With 7 entries in 3
            // rows, the first row holds 0, 3 and 6, the second 1 and 4; index 7 is past the end
            // and its cell stays free.
            const int index = column * rows + row;
            if (index < legend.size())
                flow.place(Block::LegendEntry, index, lineHeight, column * columnWidth, columnWidth);
        }
        flow.advance(lineHeight);
    }
}

void drawLegendEntry(QPainter& painter, const LegendEntry& entry, const QRectF& rect)
{
    const double unit = rect.height() * legendUnitShare;
    const double y = rect.center().y();
    painter.save();
    // The flat cap keeps the dashes from growing into the gaps.
    painter.setPen(QPen(entry.color, unit * sampleWidth, entry.comparison ? Qt::DashLine : Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(rect.left(), y), QPointF(rect.left() + unit * sampleLength, y));
    // Restored before the name is drawn, so that it appears in the text colour and not in the
    // series' colour.
    painter.restore();
    painter.drawText(rect.adjusted(unit * textIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, entry.name);
}

} // namespace

QString printChart(QPrinter& printer, const ChartPrintout& printout)
{
    // The orientation has to be set before the painter begins and before the page rectangle is
    // read, since it swaps width and height. Without full page mode the origin is the corner of
    // the printable area, so the rectangle below starts at 0, 0.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setFullPage(false);
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("Der Drucker konnte nicht geöffnet werden.");
    const QRectF printable(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    QFont textFont = painter.font();
    textFont.setPointSizeF(textPoints);
    QFont legendFont = textFont;
    legendFont.setPointSizeF(legendPoints);
    const QFontMetricsF textMetrics(textFont, &printer);
    const double lineHeight = textMetrics.height();
    // Keeps two text lines free at the top and bottom: one for the period or the page number, one
    // as distance.
    const QRectF content = printable.adjusted(0, lineHeight * 2, 0, -lineHeight * 2);

    PageFlow flow(content);
    const QStringList lines = textLines(printout.text);
    for (int i = 0; i < lines.size(); ++i) {
        // Measured with the same flags as the drawing below, so both wrap alike.
        const QRectF needed = textMetrics.boundingRect(QRectF(0, 0, content.width(), content.height()),
                                                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lines.at(i));
        flow.place(Block::Text, i, needed.height());
        flow.advance(needed.height());
    }
    flow.advance(lineHeight);
    const double chartHeight = flow.height() * chartShareOfPage;
    if (flow.left() < chartHeight)
        flow.newPage();
    const QFontMetricsF legendMetrics(legendFont, &printer);
    // The chart takes what the legend leaves of the page, when the legend fits below it.
    double legendHeight = 0;
    {
        // The trial page is only as high as the room beyond the chart's share. A legend that needs
        // a second page there does not go below the chart, which then takes all the room left.
        PageFlow trial(QRectF(0, 0, content.width(), flow.left() - chartHeight));
        placeLegend(trial, printout.legend, legendMetrics, content.width());
        if (trial.pages() == 1 && !printout.legend.isEmpty())
            legendHeight = trial.placed().last().rect.bottom() + lineHeight;
    }
    const double chartRoom = legendHeight > 0 ? flow.left() - legendHeight : flow.left();
    flow.place(Block::Chart, 0, chartRoom);
    // Of the extra line in legendHeight half is spent here as distance; the other half remains, so
    // the legend still fits on this page.
    flow.advance(chartRoom + lineHeight / 2);
    placeLegend(flow, printout.legend, legendMetrics, content.width());

    int page = 0;
    const auto frame = [&] {
        painter.setFont(textFont);
        painter.drawText(QRectF(printable.left(), printable.top(), printable.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignTop, printout.period);
        painter.drawText(QRectF(printable.left(), printable.bottom() - lineHeight, printable.width(), lineHeight),
                         Qt::AlignHCenter | Qt::AlignBottom, pageNumberText(page + 1, flow.pages()));
    };
    frame();
    for (const Placed& placed : flow.placed()) {
        if (placed.page != page) {
            // Blocks are stored in page order and no page is without one, so a single new page per
            // change is enough.
            if (!printer.newPage())
                return QStringLiteral("Eine neue Seite konnte nicht begonnen werden.");
            page = placed.page;
            frame();
        }
        switch (placed.block) {
        case Block::Text:
            painter.setFont(textFont);
            painter.drawText(placed.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lines.at(placed.index));
            break;
        case Block::Chart:
            // Whatever pen, brush or transformation drawChart leaves behind must not reach the
            // blocks and page frames after it.
            painter.save();
            printout.drawChart(painter, placed.rect);
            painter.restore();
            break;
        case Block::LegendTitle:
            painter.setFont(textFont);
            painter.drawText(placed.rect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Legende"));
            break;
        case Block::LegendEntry:
            painter.setFont(legendFont);
            drawLegendEntry(painter, printout.legend.at(placed.index), placed.rect);
            break;
        }
    }
    painter.end();
    return {};
}

} // namespace PrintJob
