/*
 * Paints a matrix of values as a 3D chart in oblique projection on top of an existing QChart. The
 * chart supplies the plot area; the series take their coordinates from point(), which maps a row
 * and a value onto the front plane, plus offset(), which pushes a series back along the depth
 * axis. paint() draws the frame first and then the series from the rearmost to the front one, so
 * nearer shapes cover farther ones. No coordinates are kept between paints, so a new plot area
 * needs only the repaint that chartResized() requests.
 */
#include "ChartDepth.h"

#include <QChart>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr double depthX = 90;
constexpr double depthY = 60;
constexpr double slabShare = 0.75; // of the room one series has along the depth axis
} // namespace

// point() divides by the maximum, so a zero or negative one is replaced by 1.
ChartDepth::ChartDepth(QChart* chart, const ChartMatrix& matrix, Shape shape, const QVector<QColor>& colors,
                       double maxValue, int tickCount)
    : QGraphicsItem(chart), m_chart(chart), m_matrix(matrix), m_shape(shape), m_colors(colors),
      m_maxValue(maxValue > 0 ? maxValue : 1), m_tickCount(tickCount)
{
    setZValue(1000);
}

QPointF ChartDepth::depth()
{
    return {depthX, depthY};
}

QRectF ChartDepth::boundingRect() const
{
    return m_chart->rect();
}

void ChartDepth::chartResized()
{
    // boundingRect() follows the chart's rectangle, so the scene must be told that the geometry it
    // has stored no longer holds.
    prepareGeometryChange();
    update();
}

QPointF ChartDepth::offset(int series) const
{
    // The series share the depth equally. With three of them the shifts are (0, 0), (30, -20) and
    // (60, -40); y is negative because it grows downwards on screen. The max guards the division
    // when there are no columns.
    const int count = std::max(1, m_matrix.columnCount());
    return {depthX * series / count, -depthY * series / count};
}

QPointF ChartDepth::point(int row, qint64 value) const
{
    const QRectF plot = m_chart->plotArea();
    const double width = plot.width() / std::max(1, m_matrix.rowCount());
    // Half a row is added to centre the point in its category: with four rows on 400 pixels, row 0
    // lands 50 pixels from the left. Dividing by a double keeps the fraction of the integer value.
    return {plot.left() + (row + 0.5) * width, plot.bottom() - value / m_maxValue * plot.height()};
}

void ChartDepth::paintFrame(QPainter& painter) const
{
    const QRectF plot = m_chart->plotArea();
    const QPointF back(depthX, -depthY);
    painter.setPen(QPen(QColor(150, 150, 150), 1));
    painter.setBrush(QColor(235, 235, 240));
    painter.drawPolygon(QPolygonF({plot.bottomLeft(), plot.bottomRight(), plot.bottomRight() + back,
                                   plot.bottomLeft() + back}));
    painter.setBrush(QColor(245, 245, 248));
    painter.drawRect(plot.translated(back));
    painter.drawPolygon(QPolygonF({plot.topLeft(), plot.topLeft() + back, plot.bottomLeft() + back,
                                   plot.bottomLeft()}));
    painter.setPen(QPen(QColor(200, 200, 205), 1, Qt::DotLine));
    // Tick 0 is skipped because it is the edge of the floor. With five ticks the lines stand at
    // 1/4, 2/4, 3/4 and the full height. A tick count of 1 does not enter the loop, so it cannot
    // divide by zero.
    for (int tick = 1; tick < m_tickCount; ++tick) {
        const double y = plot.bottom() - plot.height() * tick / (m_tickCount - 1);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.left(), y) + back);
        painter.drawLine(QPointF(plot.left(), y) + back, QPointF(plot.right(), y) + back);
    }
    // The depth axis with its title and, where there is room, the input names.
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(plot.bottomRight(), plot.bottomRight() + back);
    const QFontMetricsF metrics(painter.font());
    const int count = m_matrix.columnCount();
    if (count > 0 && depthY / count >= metrics.height() * 0.9)
        for (int series = 0; series < count; ++series)
            painter.drawText(plot.bottomRight() + offset(series) + QPointF(6, metrics.ascent() / 2),
                             m_matrix.columnLabels.at(series));
    QFont title = painter.font();
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(plot.bottomRight() + back + QPointF(6, -4), QStringLiteral("Geräte"));
}

void ChartDepth::paintBox(QPainter& painter, const QRectF& front, const QPointF& slab, const QColor& color) const
{
    painter.setPen(QPen(color.darker(160), 0.6));
    painter.setBrush(color.lighter(130));
    painter.drawPolygon(QPolygonF({front.topLeft(), front.topLeft() + slab, front.topRight() + slab, front.topRight()}));
    painter.setBrush(color.darker(130));
    painter.drawPolygon(
        QPolygonF({front.topRight(), front.topRight() + slab, front.bottomRight() + slab, front.bottomRight()}));
    painter.setBrush(color);
    painter.drawRect(front);
}

void ChartDepth::paintBars(QPainter& painter, int series, double widthShare) const
{
    const QRectF plot = m_chart->plotArea();
    const double width = plot.width() / std::max(1, m_matrix.rowCount()) * widthShare;
    const QPointF shift = offset(series);
    // The difference of two neighbouring offsets is the room of one series; taking 0.75 of it
    // leaves a gap before the next. Three series give a slab of (22.5, -15).
    const QPointF slab = (offset(1) - offset(0)) * slabShare;
    const QVector<qint64>& values = m_matrix.values.at(series);
    for (int row = 0; row < values.size(); ++row) {
        const QPointF top = point(row, values.at(row)) + shift;
        const QRectF front(QPointF(top.x() - width / 2, top.y()), QPointF(top.x() + width / 2, plot.bottom() + shift.y()));
        paintBox(painter, front, slab, m_colors.at(series));
    }
}

void ChartDepth::paintRibbon(QPainter& painter, int series, bool filled) const
{
    const QRectF plot = m_chart->plotArea();
    const QPointF shift = offset(series);
    const QPointF slab = (offset(1) - offset(0)) * slabShare;
    const QColor color = m_colors.at(series);
    const QVector<qint64>& values = m_matrix.values.at(series);
    QPolygonF line;
    for (int row = 0; row < values.size(); ++row)
        line << point(row, values.at(row)) + shift;
    if (line.isEmpty())
        return;
    if (filled) {
        QPolygonF area = line;
        area << QPointF(line.last().x(), plot.bottom() + shift.y()) << QPointF(line.first().x(), plot.bottom() + shift.y());
        painter.setPen(QPen(color.darker(160), 0.6));
        painter.setBrush(color);
        painter.drawPolygon(area);
    }
    painter.setPen(QPen(color.darker(170), 0.6));
    // A factor of 100 leaves the colour unchanged; only a filled area gets a brighter top, which
    // sets it off from its front.
    painter.setBrush(color.lighter(filled ? 130 : 100));
    for (int i = 0; i + 1 < line.size(); ++i)
        painter.drawPolygon(QPolygonF({line[i], line[i + 1], line[i + 1] + slab, line[i] + slab}));
    // A single row gives no segment to draw, so a small wedge four pixels wide marks its value.
    if (line.size() == 1)
        painter.drawPolygon(QPolygonF({line[0] - QPointF(2, 0), line[0] + QPointF(2, 0), line[0] + slab}));
}

void ChartDepth::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(m_chart->plotArea().adjusted(0, -depthY - 2, depthX + 80, 2));
    paintFrame(*painter);
    for (int series = m_matrix.columnCount() - 1; series >= 0; --series) {
        switch (m_shape) {
        case Shape::Bars:
            paintBars(*painter, series, 0.6);
            break;
        case Shape::Steps:
            // At full width neighbouring bars touch and form a staircase.
            paintBars(*painter, series, 1.0);
            break;
        case Shape::Lines:
            paintRibbon(*painter, series, false);
            break;
        case Shape::Areas:
            paintRibbon(*painter, series, true);
            break;
        case Shape::Combination:
            if (series % 2 == 0)
                paintBars(*painter, series, 0.6);
            else
                paintRibbon(*painter, series, false);
            break;
        }
    }
    painter->restore();
}
