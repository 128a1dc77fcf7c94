/*
 * Paints a chart matrix over the plot area, with a series per matrix column and a category per
 * row. paint chooses between a flat path, clipped to the plot area, and a depth path, which draws
 * a frame and then the series from back to front. The shapes share a few helpers: point maps a row
 * and value to pixels, offset shifts a series along the depth axis, and linePieces breaks a line
 * at gaps. Positions are worked out from the chart's current plot area at each paint, so a resize
 * needs only chartResized.
 */
#include "evaluation/ChartPlot.h"

#include <QChart>
#include <QPainter>
#include <numeric>

namespace {
// Pixels from the front plane to the back wall, shared by all series. The frame, the clip in paint
// and the room reported by depth() all rest on these two values.
constexpr double depthX = 90;
constexpr double depthY = 60;
// The rest stays free as a gap: with 3 series each has 30 pixels across, of which the slab takes
// 22.5.
constexpr double slabShare = 0.75; // of the room one series has along the depth axis
// Beyond this many shapes each is at most a pixel or two wide, and smoothing only costs time.
constexpr int fineShapes = 1000;
constexpr double belowAxesAboveGrid = 3.5;
} // namespace

// The chart becomes the parent item, so it owns this one and both use the same coordinates. The
// shape count is multiplied in 64 bits: 2 inputs over 365 days give 730 and are drawn finely, 3
// give 1095 and are not.
ChartPlot::ChartPlot(QChart* chart, const ChartMatrix& matrix, const Style& style)
    : QGraphicsItem(chart), m_chart(chart), m_matrix(matrix), m_style(style),
      m_fine(static_cast<qint64>(matrix.columnCount()) * matrix.rowCount() <= fineShapes)
{
    // point divides by maxValue, so a chart of nothing but zeros still needs a positive one.
    if (m_style.maxValue <= 0)
        m_style.maxValue = 1;
    setZValue(belowAxesAboveGrid);
}

QPointF ChartPlot::depth()
{
    return {depthX, depthY};
}

// The whole chart rather than the plot area, because the depth, the input names and the axis title
// reach beyond the plot.
QRectF ChartPlot::boundingRect() const
{
    return m_chart->rect();
}

// boundingRect follows the chart's size, so the scene has to be told of the geometry as well as
// asked for a repaint.
void ChartPlot::chartResized()
{
    prepareGeometryChange();
    update();
}

// In a combination the series with even index are bars and the odd ones lines. Steps do not count
// as bars here: the flat path draws them as lines, while the depth path calls paintDepthBars for
// them directly.
bool ChartPlot::drawsAsBars(int series) const
{
    return m_style.shape == Shape::Bars || (m_style.shape == Shape::Combination && series % 2 == 0);
}

// Screen y grows downwards, so moving back means a negative y. With 3 series the offsets are (0,
// 0), (30, -20) and (60, -40); the back wall at (90, -60) is not reached, which leaves the last
// series room for its own slab.
QPointF ChartPlot::offset(int series) const
{
    const int count = std::max(1, m_matrix.columnCount());
    return {depthX * series / count, -depthY * series / count};
}

QPointF ChartPlot::slab() const
{
    return (offset(1) - offset(0)) * slabShare;
}

double ChartPlot::categoryWidth() const
{
    return m_chart->plotArea().width() / std::max(1, m_matrix.rowCount());
}

// Gives the middle of the category, hence the 0.5: with 10 rows on 500 pixels, row 0 lies 25
// pixels from the left edge. A value of half maxValue lands at half the plot's height.
QPointF ChartPlot::point(int row, double value) const
{
    const QRectF plot = m_chart->plotArea();
    return {plot.left() + (row + 0.5) * categoryWidth(), plot.bottom() - value / m_style.maxValue * plot.height()};
}

void ChartPlot::paintFrame(QPainter& painter) const
{
    const QRectF plot = m_chart->plotArea();
    const QPointF back(depthX, -depthY);
    painter.setPen(QPen(QColor(150, 150, 150), 1));
    painter.setBrush(QColor(235, 235, 240));
    // Floor first, then the back wall and the left wall; the series are painted over them later.
    painter.drawPolygon(
        QPolygonF({plot.bottomLeft(), plot.bottomRight(), plot.bottomRight() + back, plot.bottomLeft() + back}));
    painter.setBrush(QColor(245, 245, 248));
    painter.drawRect(plot.translated(back));
    painter.drawPolygon(
        QPolygonF({plot.topLeft(), plot.topLeft() + back, plot.bottomLeft() + back, plot.bottomLeft()}));
    painter.setPen(QPen(QColor(200, 200, 205), 1, Qt::DotLine));
    // Tick 0 is the floor's edge and needs no line. With 5 ticks the lines stand at 1/4, 2/4, 3/4
    // and 4/4 of the height; with one tick or fewer the loop does not run, so the divisor is never
    // 0.
    for (int tick = 1; tick < m_style.tickCount; ++tick) {
        const double y = plot.bottom() - plot.height() * tick / (m_style.tickCount - 1);
        // Each grid line runs back along the left wall and then across the back wall.
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.left(), y) + back);
        painter.drawLine(QPointF(plot.left(), y) + back, QPointF(plot.right(), y) + back);
    }
    // The depth axis with its title and, where there is room, the input names.
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(plot.bottomRight(), plot.bottomRight() + back);
    const QFontMetricsF metrics(painter.font());
    const int count = m_matrix.columnCount();
    // Names are drawn only if each series rises by at least 0.9 of a text line, so they hardly
    // overlap: 4 series get 15 pixels each.
    if (count > 0 && depthY / count >= metrics.height() * 0.9)
        for (int series = 0; series < count; ++series)
            painter.drawText(plot.bottomRight() + offset(series) + QPointF(6, metrics.ascent() / 2),
                             m_matrix.columnLabels.at(series));
    QFont title = painter.font();
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(plot.bottomRight() + back + QPointF(6, -4), QStringLiteral("Geräte"));
}

// Behind the shapes: a grey hatched band over every category a terminal did not count in long enough.
void ChartPlot::paintIncompleteBands(QPainter& painter) const
{
    const QRectF plot = m_chart->plotArea();
    const double width = categoryWidth();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(QColor(150, 150, 150), Qt::BDiagPattern));
    // Runs over the flags' own size, so a matrix without them draws no band.
    for (int row = 0; row < m_matrix.incomplete.size(); ++row)
        if (m_matrix.incomplete.at(row))
            painter.drawRect(QRectF(plot.left() + row * width, plot.top(), width, plot.height()));
    painter.restore();
}

void ChartPlot::paintFlatBars(QPainter& painter) const
{
    // Slots are counted among the bar series only, so in a combination the line series leave no
    // empty places between the bars.
    QVector<int> bars;
    for (int series = 0; series < m_matrix.columnCount(); ++series)
        if (drawsAsBars(series))
            bars << series;
    if (bars.isEmpty())
        return;
    // Bars thinner than a pixel would vanish; they overlap instead.
    const double width = std::max(1.0, categoryWidth() * 0.8 / bars.size());
    const double bottom = m_chart->plotArea().bottom();
    for (int slot = 0; slot < bars.size(); ++slot) {
        const int series = bars.at(slot);
        const QColor color = m_style.colors.at(series);
        // An outline on bars narrower than 4 pixels would cover much of their fill.
        painter.setPen(m_fine && width >= 4 ? outline(series, color.darker(140), 0.8) : QPen(Qt::NoPen));
        painter.setBrush(color);
        const QVector<qint64>& values = m_matrix.values.at(series);
        for (int row = 0; row < values.size(); ++row) {
            const QPointF top = point(row, static_cast<double>(values.at(row)));
            // The group takes the middle 0.8 of the category. At 100 pixels and 2 bars they start
            // at 10 and 50, each 40 wide. The slot step uses the width before it is raised to one
            // pixel, so very thin bars overlap instead of running into the next category.
            const double left = top.x() - categoryWidth() * 0.4 + slot * categoryWidth() * 0.8 / bars.size();
            painter.drawRect(QRectF(QPointF(left, top.y()), QPointF(left + width, bottom)));
        }
    }
}

// Returns no empty piece, so callers may use first() and last() unchecked. With steps, each row
// adds its left and right end at the same height; the next row starts at the same x, which makes
// the vertical riser.
QList<QPolygonF> ChartPlot::linePieces(int series, const QPointF& shift, bool steps) const
{
    const double half = categoryWidth() / 2;
    const QVector<qint64>& values = m_matrix.values.at(series);
    // value() gives an empty list for a series without gap data and then false for each row, so
    // such a line stays whole.
    const QVector<bool> gaps = m_matrix.gaps.value(series);
    QList<QPolygonF> pieces(1);
    for (int row = 0; row < values.size(); ++row) {
        if (gaps.value(row)) {
            // Opens a new piece only after one with points, so neighbouring gaps count as one:
            // with rows 0 to 5 and gaps at 2 and 3 the pieces are 0 to 1 and 4 to 5.
            if (!pieces.last().isEmpty())
                pieces.append(QPolygonF());
            continue;
        }
        const QPointF at = point(row, static_cast<double>(values.at(row))) + shift;
        if (steps)
            pieces.last() << at - QPointF(half, 0) << at + QPointF(half, 0);
        else
            pieces.last() << at;
    }
    // Left empty when the last row is a gap or there are no rows.
    if (pieces.last().isEmpty())
        pieces.removeLast();
    return pieces;
}

void ChartPlot::paintFlatLines(QPainter& painter) const
{
    for (int series = 0; series < m_matrix.columnCount(); ++series) {
        if (drawsAsBars(series))
            continue;
        // Width 0 is Qt's cosmetic pen, one pixel wide at any scale, and cheaper to draw for many
        // shapes.
        painter.setPen(outline(series, m_style.colors.at(series), m_fine ? 2.0 : 0.0));
        const QList<QPolygonF> pieces = linePieces(series, QPointF(), m_style.shape == Shape::Steps);
        for (const QPolygonF& piece : pieces)
            painter.drawPolyline(piece);
    }
}

QPen ChartPlot::outline(int series, const QColor& color, double width) const
{
    QPen pen(color, width);
    if (m_style.dashed.value(series))
        pen.setStyle(Qt::DashLine);
    return pen;
}

void ChartPlot::paintOverlappingAreas(QPainter& painter) const
{
    QVector<int> order;
    QVector<qint64> totals;
    for (int series = 0; series < m_matrix.columnCount(); ++series) {
        order << series;
        const QVector<qint64>& values = m_matrix.values.at(series);
        totals << std::accumulate(values.begin(), values.end(), qint64(0));
    }
    // Largest total first, so smaller areas are painted on top: totals 10, 40 and 25 give the
    // order 1, 2, 0. The stable sort keeps equal totals in input order.
    std::stable_sort(order.begin(), order.end(),
                     [&totals](int left, int right) { return totals[left] > totals[right]; });
    const double bottom = m_chart->plotArea().bottom();
    for (int series : std::as_const(order)) {
        // The line colour is derived before the alpha is set, so the outline stays opaque.
        QColor fill = m_style.colors.at(series);
        const QColor line = fill.darker(140);
        // See-through, so a smaller area behind a larger one's outline still shows.
        fill.setAlphaF(0.55);
        const QList<QPolygonF> pieces = linePieces(series, QPointF(), false);
        for (const QPolygonF& piece : pieces) {
            // The copy is closed down to the axis for the fill; the original piece is then stroked
            // alone, so no outline runs down the sides or along the bottom.
            QPolygonF area = piece;
            area << QPointF(piece.last().x(), bottom) << QPointF(piece.first().x(), bottom);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPolygon(area);
            painter.setPen(outline(series, line, m_fine ? 1.5 : 0.0));
            painter.drawPolyline(piece);
        }
    }
}

// Light top and dark right side first, then the front over their shared edges. Below one pixel of
// depth, from 68 series on, the two sides are left out.
void ChartPlot::paintBox(QPainter& painter, const QRectF& front, const QColor& color) const
{
    const QPointF side = slab();
    painter.setPen(m_fine ? QPen(color.darker(160), 0.6) : QPen(Qt::NoPen));
    if (std::abs(side.x()) >= 1) {
        painter.setBrush(color.lighter(130));
        painter.drawPolygon(
            QPolygonF({front.topLeft(), front.topLeft() + side, front.topRight() + side, front.topRight()}));
        painter.setBrush(color.darker(130));
        painter.drawPolygon(
            QPolygonF({front.topRight(), front.topRight() + side, front.bottomRight() + side, front.bottomRight()}));
    }
    painter.setBrush(color);
    painter.drawRect(front);
}

void ChartPlot::paintDepthBars(QPainter& painter, int series, double widthShare) const
{
    const double width = categoryWidth() * widthShare;
    const QPointF shift = offset(series);
    // The foot moves with the series, so each bar stands on the floor at its own depth rather than
    // on the front edge.
    const double bottom = m_chart->plotArea().bottom() + shift.y();
    const QVector<qint64>& values = m_matrix.values.at(series);
    for (int row = 0; row < values.size(); ++row) {
        const QPointF top = point(row, static_cast<double>(values.at(row))) + shift;
        paintBox(painter, QRectF(QPointF(top.x() - width / 2, top.y()), QPointF(top.x() + width / 2, bottom)),
                 m_style.colors.at(series));
    }
}

void ChartPlot::paintRibbon(QPainter& painter, int series, bool filled) const
{
    const QPointF shift = offset(series);
    std::optional<double> areaBottom;
    if (filled)
        areaBottom = m_chart->plotArea().bottom() + shift.y();
    const QList<QPolygonF> pieces = linePieces(series, shift, false);
    for (const QPolygonF& piece : pieces)
        paintRibbonPiece(painter, series, piece, areaBottom);
}

// The line must hold at least one point, which linePieces guarantees. The front face, if there is
// one, is filled first; the top surface then leans back from the line by one slab.
void ChartPlot::paintRibbonPiece(QPainter& painter, int series, const QPolygonF& line,
                                 std::optional<double> areaBottom) const
{
    const QColor color = m_style.colors.at(series);
    const QPointF side = slab();
    if (areaBottom && m_fine) {
        QPolygonF area = line;
        area << QPointF(line.last().x(), *areaBottom) << QPointF(line.first().x(), *areaBottom);
        painter.setPen(QPen(color.darker(160), 0.6));
        painter.setBrush(color);
        painter.drawPolygon(area);
    } else if (areaBottom) {
        // Filling a long zig-zag outline costs per crossing of every pixel row; strips of one step
        // each cover the same pixels far quicker.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (int i = 0; i + 1 < line.size(); ++i) {
            const QPointF strip[] = {line[i], line[i + 1], QPointF(line[i + 1].x(), *areaBottom),
                                     QPointF(line[i].x(), *areaBottom)};
            painter.drawPolygon(strip, 4);
        }
    }
    painter.setPen(outline(series, color.darker(170), m_fine ? 0.6 : 0.0));
    // A factor of 100 leaves the colour as it is, so a plain ribbon keeps the series colour, while
    // an area's top is lighter than its front.
    painter.setBrush(color.lighter(areaBottom ? 130 : 100));
    for (int i = 0; i + 1 < line.size(); ++i) {
        const QPointF top[] = {line[i], line[i + 1], line[i + 1] + side, line[i] + side};
        painter.drawPolygon(top, 4);
    }
    // A single row between gaps has no segment to draw, so a small triangle with a base of 4
    // pixels marks it.
    if (line.size() == 1)
        painter.drawPolygon(QPolygonF({line[0] - QPointF(2, 0), line[0] + QPointF(2, 0), line[0] + side}));
}

void ChartPlot::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, m_fine);
    if (!m_style.depth) {
        painter->setClipRect(m_chart->plotArea());
        paintIncompleteBands(*painter);
        if (m_style.shape == Shape::Areas) {
            paintOverlappingAreas(*painter);
        } else {
            // Both calls see every series and each draws only its own kind, so bars lie beneath
            // the lines in a combination.
            paintFlatBars(*painter);
            paintFlatLines(*painter);
        }
        painter->restore();
        return;
    }
    // The clip grows by the depth above and to the right, plus 80 pixels for the input names and
    // axis title and 16 below for the front name; at the plot's edge they would be cut off.
    painter->setClipRect(m_chart->plotArea().adjusted(0, -depthY - 2, depthX + 80, 16));
    paintFrame(*painter);
    paintIncompleteBands(*painter);
    // Nothing sorts by depth, so the paint order decides what covers what: the last series goes
    // first and series 0 ends up in front.
    for (int series = m_matrix.columnCount() - 1; series >= 0; --series) {
        switch (m_style.shape) {
        case Shape::Bars:
        case Shape::Combination:
            if (drawsAsBars(series))
                paintDepthBars(*painter, series, 0.6);
            else
                paintRibbon(*painter, series, false);
            break;
        case Shape::Steps:
            // At the full category width neighbouring boxes touch and read as a staircase; the 0.6
            // above leaves gaps between bars.
            paintDepthBars(*painter, series, 1.0);
            break;
        case Shape::Lines:
            paintRibbon(*painter, series, false);
            break;
        case Shape::Areas:
            paintRibbon(*painter, series, true);
            break;
        }
    }
    painter->restore();
}
