#include "evaluation/ReportPdf.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace {

constexpr int resolution = 300;
constexpr double marginMm = 15;
constexpr double pointSize = 9;
constexpr int portraitColumns = 6;
constexpr double firstColumnShare = 1.6; // the category column is wider than a count column
constexpr double noteShare = 0.8;        // of the footer, left of the page number

struct Layout {
    QRectF area;
    double rowHeight = 0;
    QVector<double> widths;
    int rowsPerPage = 1;
};

void drawRow(QPainter& painter, const Layout& layout, const QStringList& cells, double top, bool bold)
{
    QFont font = painter.font();
    font.setBold(bold);
    painter.setFont(font);
    double x = layout.area.left();
    const double padding = layout.rowHeight * 0.2;
    for (int column = 0; column < layout.widths.size(); ++column) {
        const QRectF cell(x, top, layout.widths.at(column), layout.rowHeight);
        painter.drawRect(cell);
        const QRectF inner = cell.adjusted(padding, 0, -padding, 0);
        const Qt::Alignment align = column == 0 ? Qt::AlignLeft : Qt::AlignRight;
        painter.drawText(
            inner, align | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(cells.value(column), Qt::ElideRight, static_cast<int>(inner.width())));
        x += layout.widths.at(column);
    }
}

Layout layoutFor(const QPainter& painter, const QRectF& page, const ExportSheet& sheet, double titleHeight)
{
    Layout layout;
    layout.rowHeight = painter.fontMetrics().height() * 1.5;
    layout.area =
        QRectF(page.left(), page.top() + titleHeight, page.width(), page.height() - titleHeight - 2 * layout.rowHeight);
    const double shares = firstColumnShare + std::max(0, sheet.columnCount() - 1);
    for (int column = 0; column < sheet.columnCount(); ++column)
        layout.widths.append(page.width() * (column == 0 ? firstColumnShare : 1) / shares);
    // Every page repeats the header row.
    layout.rowsPerPage = std::max(1, static_cast<int>(layout.area.height() / layout.rowHeight) - 1);
    return layout;
}

} // namespace

namespace ReportPdf {

QString write(const ExportSheet& sheet, const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(resolution);
    writer.setTitle(sheet.title);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(sheet.columnCount() > portraitColumns ? QPageLayout::Landscape : QPageLayout::Portrait);
    writer.setPageMargins(QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&writer))
        return QStringLiteral("Die Datei ") + QFileInfo(path).fileName() +
               QStringLiteral(" kann nicht geschrieben werden.");
    QFont font = painter.font();
    font.setPointSizeF(pointSize);
    painter.setFont(font);
    const QRectF page(QPointF(0, 0), writer.pageLayout().paintRectPixels(resolution).size());
    const QRectF titleRect =
        painter.boundingRect(page, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, sheet.title).adjusted(0, 0, 0, 10);
    const Layout layout = layoutFor(painter, page, sheet, titleRect.height());

    const QVector<QStringList> lines = shownRows(sheet);
    const int firstTotal = static_cast<int>(sheet.rows.size());
    const int pages = std::max(1, static_cast<int>((lines.size() + layout.rowsPerPage - 1) / layout.rowsPerPage));
    for (int pageNumber = 0; pageNumber < pages; ++pageNumber) {
        if (pageNumber > 0)
            writer.newPage();
        painter.drawText(page, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, sheet.title);
        double top = layout.area.top();
        drawRow(painter, layout, sheet.headers, top, true);
        const int first = pageNumber * layout.rowsPerPage;
        const int last = std::min(static_cast<int>(lines.size()), first + layout.rowsPerPage);
        for (int line = first; line < last; ++line) {
            top += layout.rowHeight;
            drawRow(painter, layout, lines.at(line), top, line >= firstTotal);
        }
        painter.setFont(font);
        const QRectF footer(page.left(), page.bottom() - layout.rowHeight, page.width(), layout.rowHeight);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Seite %1 von %2").arg(pageNumber + 1).arg(pages));
        if (!sheet.note.isEmpty())
            painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(sheet.note, Qt::ElideRight,
                                                              static_cast<int>(footer.width() * noteShare)));
    }
    if (!painter.end())
        return QStringLiteral("Die Datei ") + QFileInfo(path).fileName() +
               QStringLiteral(" kann nicht geschrieben werden.");
    return QString();
}

} // namespace ReportPdf
