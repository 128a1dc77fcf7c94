/*
 * Draws the weekday map with QPainter: a row of hour numbers, then a row per weekday whose cells
 * show their count on a grey ground. height() and paint() both ask the summary for heatHours(), so
 * without hours the map takes no room and paints nothing. Both scale millimetres by unitsPerMm, so
 * a caller must pass the same factor to each, or the rows miss the height reserved for them. The
 * summary is held by reference and has to outlive the painter object.
 */
#include "evaluation/HeatMapPainter.h"

#include "core/evaluation/SummaryText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr qreal labelWidthMm = 10;
constexpr qreal rowHeightMm = 7;
constexpr int darkest = 60;
constexpr int lightText = 128;
constexpr qreal largestPoints = 8;
constexpr qreal smallestPoints = 4;

// The largest font up to 8 pt in which every number fits its cell.
QFont cellFont(QPainter& painter, qreal cellWidth, qint64 maximum)
{
    QFont font = painter.font();
    const QString widest = QString::number(maximum);
    // Tries 8 pt down to 4.5 pt in half points, measured on the painter's device; 4 pt is the
    // fallback and is not measured.
    for (qreal points = largestPoints; points > smallestPoints; points -= 0.5) {
        font.setPointSizeF(points);
        if (QFontMetricsF(font, painter.device()).horizontalAdvance(widest) < cellWidth * 0.9)
            return font;
    }
    font.setPointSizeF(smallestPoints);
    return font;
}

} // namespace

QColor HeatMapPainter::cellGrey(qint64 value, qint64 maximum)
{
    if (value <= 0 || maximum <= 0)
        return QColor(Qt::white);
    // The largest value gives 60, not black. For 50 of 100, 195 * 0.5 is cut to 97 and the level
    // is 158.
    const int level = 255 - int((255 - darkest) * double(value) / double(maximum));
    return QColor(level, level, level);
}

QColor HeatMapPainter::textColour(const QColor& grey)
{
    return grey.red() < lightText ? QColor(Qt::white) : QColor(Qt::black);
}

HeatMapPainter::HeatMapPainter(const PeriodSummary& summary) : m_summary(summary) {}

qreal HeatMapPainter::height(qreal unitsPerMm) const
{
    return m_summary.heatHours() ? (summaryWeekdays + 1) * rowHeightMm * unitsPerMm : 0;
}

void HeatMapPainter::paint(QPainter& painter, const QRectF& area, qreal unitsPerMm) const
{
    const auto hours = m_summary.heatHours();
    if (!hours)
        return;
    // Both end hours count: 9 to 18 gives 10 columns.
    const int columns = hours->second - hours->first + 1;
    const qreal labelWidth = labelWidthMm * unitsPerMm;
    const qreal cellWidth = (area.width() - labelWidth) / columns;
    const qreal rowHeight = rowHeightMm * unitsPerMm;
    const qint64 maximum = m_summary.heatMaximum();
    painter.save();
    painter.setFont(cellFont(painter, cellWidth, maximum));
    painter.setPen(Qt::black);
    for (int column = 0; column < columns; ++column) {
        const QRectF header(area.left() + labelWidth + column * cellWidth, area.top(), cellWidth, rowHeight);
        painter.drawText(header, Qt::AlignCenter, QString::number(hours->first + column));
    }
    for (int weekday = 1; weekday <= summaryWeekdays; ++weekday) {
        const qreal top = area.top() + weekday * rowHeight;
        painter.setPen(Qt::black);
        painter.drawText(QRectF(area.left(), top, labelWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         SummaryText::weekdayShort(weekday));
        for (int column = 0; column < columns; ++column) {
            // Weekdays count from 1 because row 0 is the header, while the array starts at 0;
            // hours index it directly.
            const qint64 value = m_summary.heat[size_t(weekday - 1)][size_t(hours->first + column)];
            const QRectF cell(area.left() + labelWidth + column * cellWidth, top, cellWidth, rowHeight);
            const QColor grey = cellGrey(value, maximum);
            // Width 0 is Qt's cosmetic pen, one device pixel at any scale.
            painter.setPen(QPen(QColor(160, 160, 160), 0));
            painter.setBrush(grey);
            painter.drawRect(cell);
            painter.setPen(textColour(grey));
            painter.drawText(cell, Qt::AlignCenter, QString::number(value));
        }
    }
    painter.restore();
}
