#pragma once

#include "Auswertung.h"

#include <QColor>
#include <QGraphicsItem>
#include <QVector>

class QChart;

// Draws the 3D chart types over the chart's plot area: the series stand one behind the other
// along the depth axis "Geräte", the first input in front.
class ChartDepth : public QGraphicsItem {
public:
    enum class Shape { Bars, Lines, Areas, Steps, Combination };

    ChartDepth(QChart* chart, const ChartMatrix& matrix, Shape shape, const QVector<QColor>& colors, double maxValue,
               int tickCount);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void chartResized();

    // Room the depth needs above and right of the front plane, in pixels.
    static QPointF depth();

private:
    QPointF offset(int series) const;
    QPointF point(int row, qint64 value) const;
    void paintFrame(QPainter& painter) const;
    void paintBox(QPainter& painter, const QRectF& front, const QPointF& slab, const QColor& color) const;
    void paintBars(QPainter& painter, int series, double widthShare) const;
    void paintRibbon(QPainter& painter, int series, bool filled) const;

    QChart* m_chart;
    ChartMatrix m_matrix;
    Shape m_shape;
    QVector<QColor> m_colors;
    double m_maxValue;
    int m_tickCount;
};
