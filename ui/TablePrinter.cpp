/*
 * Paints a TablePrintout on a paged device. Both orientations are worked out in full before
 * painting: geometry places the title and the table area in device pixels, and layout splits the
 * table to fit that area. The better result sets the device's orientation, and only then does
 * painting begin, page by page. Measuring and drawing share the fonts, the padding and the device,
 * so a change to one of these must reach both sides or texts no longer fit their cells.
 */
#include "ui/TablePrinter.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace {

constexpr double mmPerInch = 25.4;
constexpr double titlePoints = 11;
constexpr double cellPoints = 9;
constexpr double paddingLines = 0.3; // inside a cell, left and right, in text lines
// Used both to measure the title and to draw it; different flags would wrap it differently from
// the height reserved for it.
constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// The fonts and where things go on a page of one orientation, in device pixels.
struct PageGeometry {
    QPageLayout::Orientation orientation;
    QRectF paper;
    QRectF title;
    QRectF table;
};

// Keeps references to the device and the printout, so both must outlive it; printTable uses it as
// a temporary within one call.
class TablePainter {
public:
    TablePainter(QPagedPaintDevice& device, const TablePrintout& printout)
        : m_device(device), m_printout(printout), m_titleFont(pointFont(titlePoints, false)),
          m_cellFont(pointFont(cellPoints, false)), m_boldFont(pointFont(cellPoints, true))
    {
    }

    QString print();

private:
    QFont pointFont(double points, bool bold) const
    {
        QFont font;
        font.setPointSizeF(points);
        font.setBold(bold);
        // Without ligatures, so a PDF's text reads "Differenz" as printed, not with the glyph "ﬀ".
        font.setStyleStrategy(QFont::PreferNoShaping);
        return font;
    }
    // At 300 dpi, 10 mm become 10 / 25.4 * 300, about 118 pixels. The vertical resolution serves
    // horizontal distances as well.
    double mm(double millimetres) const { return millimetres / mmPerInch * m_device.logicalDpiY(); }
    QString titleText() const { return m_printout.title.join(QLatin1Char('\n')); }
    PageGeometry geometry(QPageLayout::Orientation orientation) const;
    TableLayout layout(const PageGeometry& page) const;
    void drawPage(QPainter& painter, const PageGeometry& page, const TableLayout& layout, int number) const;
    void drawHeader(QPainter& painter, const TableLayout& layout, const TablePage& page, QPointF at) const;
    void drawRow(QPainter& painter, const TableLayout& layout, const TablePage& page, int row, QPointF at) const;
    // Taken from the normal cell font for bold cells too, because the layout reserved exactly this
    // much in every column.
    double cellPadding() const { return QFontMetricsF(m_cellFont, &m_device).height() * paddingLines; }

    QPagedPaintDevice& m_device;
    const TablePrintout& m_printout;
    QFont m_titleFont;
    QFont m_cellFont;
    QFont m_boldFont;
};

PageGeometry TablePainter::geometry(QPageLayout::Orientation orientation) const
{
    // A copy, so an orientation can be tried without changing the device.
    QPageLayout pageLayout = m_device.pageLayout();
    pageLayout.setOrientation(orientation);
    const PageMargins& margins = m_printout.margins;
    PageGeometry page{
        orientation, QRectF(QPointF(0, 0), pageLayout.fullRectPixels(m_device.logicalDpiY()).size()), {}, {}};
    const double width = page.paper.width() - mm(margins.left) - mm(margins.right);
    const QFontMetricsF titleMetrics(m_titleFont, &m_device);
    // The title wraps to the page's width, so its height can differ between the orientations.
    const double titleHeight =
        m_printout.title.isEmpty()
            ? 0
            : titleMetrics.boundingRect(QRectF(0, 0, width, page.paper.height()), textFlags, titleText()).height();
    page.title = QRectF(mm(margins.left), mm(m_printout.titleTopMm), width, titleHeight);
    // The top margin decides unless the title reaches too far down. With the margin at 200, the
    // title ending at 190 and a title line of 40, the table starts at 190 + 20 = 210.
    const double tableTop = std::max(mm(margins.top), page.title.bottom() + titleMetrics.height() / 2);
    page.table = QRectF(mm(margins.left), tableTop, width, page.paper.height() - mm(margins.bottom) - tableTop);
    return page;
}

TableLayout TablePainter::layout(const PageGeometry& page) const
{
    const QFontMetricsF cell(m_cellFont, &m_device);
    const QFontMetricsF bold(m_boldFont, &m_device);
    TableMetrics metrics;
    // The font metrics are captured by value because the TableLayout keeps these functions after
    // this method has returned.
    metrics.textWidth = [cell](const QString& text) { return cell.horizontalAdvance(text); };
    metrics.boldWidth = [bold](const QString& text) { return bold.horizontalAdvance(text); };
    metrics.lineHeight = cell.height();
    metrics.padding = cellPadding();
    return TableLayout(m_printout.table, metrics, page.table.width(), page.table.height());
}

QString TablePainter::print()
{
    const PageGeometry portrait = geometry(QPageLayout::Portrait);
    const PageGeometry landscape = geometry(QPageLayout::Landscape);
    const TableLayout inPortrait = layout(portrait);
    const TableLayout inLandscape = layout(landscape);
    // The comparison is strict, so a tie stays in portrait.
    const bool wide = inLandscape.fitsBetterThan(inPortrait);
    const PageGeometry& page = wide ? landscape : portrait;
    const TableLayout& chosen = wide ? inLandscape : inPortrait;
    // Has to come before the painter begins, since beginning opens the first page with the
    // orientation set by then.
    m_device.setPageOrientation(page.orientation);

    QPainter painter;
    if (!painter.begin(&m_device))
        return QStringLiteral("Der Drucker konnte nicht geöffnet werden.");
    for (int number = 0; number < chosen.pages().size(); ++number) {
        // Beginning the painter already opened the first page, so a new one is requested only from
        // the second on.
        if (number > 0 && !m_device.newPage())
            return QStringLiteral("Eine neue Seite konnte nicht begonnen werden.");
        drawPage(painter, page, chosen, number);
    }
    // Ending finishes the document, so a failure here is reported like one while painting.
    if (!painter.end())
        return QStringLiteral("Das Dokument konnte nicht abgeschlossen werden.");
    return {};
}

void TablePainter::drawPage(QPainter& painter, const PageGeometry& page, const TableLayout& layout, int number) const
{
    painter.setFont(m_titleFont);
    painter.drawText(page.title, textFlags, titleText());
    // The footer spans from the table's bottom to the paper's edge, so the bottom margin is all
    // the room the page number has.
    const QRectF footer(page.table.left(), page.table.bottom(), page.table.width(),
                        page.paper.height() - page.table.bottom());
    painter.drawText(footer, Qt::AlignCenter, pageNumberText(number + 1, static_cast<int>(layout.pages().size())));

    const TablePage& part = layout.pages().at(number);
    // Passed on by value: drawHeader and drawRow move their own copy to the right, and only this
    // one moves down.
    QPointF at = page.table.topLeft();
    drawHeader(painter, layout, part, at);
    at.ry() += layout.headerHeight();
    for (int row = part.firstRow; row < part.endRow; ++row) {
        drawRow(painter, layout, part, row, at);
        at.ry() += layout.rowHeight();
    }
}

void TablePainter::drawHeader(QPainter& painter, const TableLayout& layout, const TablePage& page, QPointF at) const
{
    painter.setFont(m_boldFont);
    const double lineHeight = QFontMetricsF(m_boldFont, &m_device).height();
    const double padding = cellPadding();
    for (int column : page.columns) {
        const QRectF cell(at, QSizeF(layout.columnWidth(column), layout.headerHeight()));
        painter.drawRect(cell);
        // A column beyond the end of rightAligned yields false and stands left-aligned.
        const Qt::Alignment align = m_printout.table.rightAligned.value(column) ? Qt::AlignRight : Qt::AlignLeft;
        // Centres the block of the longest header. A shorter header starts on the same first line
        // and leaves the lower ones blank.
        double top = cell.top() + (layout.headerHeight() - lineHeight * layout.headerLineCount()) / 2;
        for (const QString& line : layout.headerLines(column)) {
            painter.drawText(QRectF(cell.left() + padding, top, cell.width() - 2 * padding, lineHeight),
                             align | Qt::AlignVCenter | Qt::TextDontClip, line);
            top += lineHeight;
        }
        at.rx() += cell.width();
    }
}

void TablePainter::drawRow(QPainter& painter, const TableLayout& layout, const TablePage& page, int row,
                           QPointF at) const
{
    // The same boundary as in the layout's measuring, so bold rows find columns wide enough for
    // them.
    painter.setFont(row >= m_printout.table.totalsFrom ? m_boldFont : m_cellFont);
    const QStringList& cells = m_printout.table.rows.at(row);
    const double padding = cellPadding();
    for (int column : page.columns) {
        const QRectF cell(at, QSizeF(layout.columnWidth(column), layout.rowHeight()));
        painter.drawRect(cell);
        // Shortening below cuts this width to whole pixels and adds one: 80.7 becomes 81, so a
        // text that just fits is not shortened by the rounding.
        const QRectF inner = cell.adjusted(padding, 0, -padding, 0);
        const bool right = m_printout.table.rightAligned.value(column);
        // Only a text wider than a whole page is shortened; numbers always fit their column.
        const QString text = right ? cells.value(column)
                                   : painter.fontMetrics().elidedText(cells.value(column), Qt::ElideRight,
                                                                      static_cast<int>(inner.width()) + 1);
        painter.drawText(inner, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextDontClip, text);
        at.rx() += cell.width();
    }
}

} // namespace

QString pageNumberText(int page, int pages)
{
    return QStringLiteral("Seite ") + QString::number(page) + QStringLiteral(" von ") + QString::number(pages);
}

QString printTable(QPagedPaintDevice& device, const TablePrintout& printout)
{
    return TablePainter(device, printout).print();
}
