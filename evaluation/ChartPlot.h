#pragma once

#include "core/evaluation/EvaluationQueries.h"

#include <QColor>
#include <QGraphicsItem>
#include <QPolygonF>
#include <QVector>
#include <optional>

class QChart;

// Draws bars, lines, steps, areas and the 3D types into the chart's plot area; the chart itself
// keeps the axes, the legend and the pie. One item paints every shape, so a year of days for
// many inputs stays quick. In 3D the series stand one behind the other along the depth axis "Geräte",
// the first input in front; in 2D areas overlap, the largest behind. Areas are never stacked.
class ChartPlot : public QGraphicsItem {
public:
    enum class Shape { Bars, Lines, Areas, Steps, Combination };

    struct Style {
        Shape shape = Shape::Bars;
        bool depth = false;
        QVector<QColor> colors;
        QVector<bool> dashed; // per series: a comparison period, outlined dashed
        double maxValue = 1;
        int tickCount = 5;
    };

    ChartPlot(QChart* chart, const ChartMatrix& matrix, const Style& style);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void chartResized();

    // Room the depth needs above and right of the front plane, in pixels.
    static QPointF depth();

private:
    QPointF offset(int series) const;
    QPointF slab() const;
    double categoryWidth() const;
    QPointF point(int row, double value) const;
    void paintFrame(QPainter& painter) const;
    void paintIncompleteBands(QPainter& painter) const;
    void paintFlatBars(QPainter& painter) const;
    void paintFlatLines(QPainter& painter) const;
    void paintOverlappingAreas(QPainter& painter) const;
    // The outline of a series' shapes: dashed for a comparison.
    QPen outline(int series, const QColor& color, double width) const;
    void paintBox(QPainter& painter, const QRectF& front, const QColor& color) const;
    void paintDepthBars(QPainter& painter, int series, double widthShare) const;
    // A series' line, split where a closed row breaks it.
    QList<QPolygonF> linePieces(int series, const QPointF& shift, bool steps) const;
    void paintRibbon(QPainter& painter, int series, bool filled) const;
    // A filled ribbon reaches down to areaBottom.
    void paintRibbonPiece(QPainter& painter, int series, const QPolygonF& line, std::optional<double> areaBottom) const;
    bool drawsAsBars(int series) const;

    QChart* m_chart;
    ChartMatrix m_matrix;
    Style m_style;
    bool m_fine; // few enough shapes for smooth edges and outlines
};
