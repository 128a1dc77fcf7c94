#pragma once

#include "core/evaluation/PeriodSummary.h"

#include <QColor>
#include <QRectF>

class QPainter;

// The weekday × hour map of a period's visitors: one row per weekday (Mo to So), one column per
// hour from the first to the last with visitors, each cell grey by its share of the largest and
// holding its number, so that it reads printed in black and white.
class HeatMapPainter {
public:
    // White for nothing, darker the more, dark grey for the largest.
    static QColor cellGrey(qint64 value, qint64 maximum);
    // Black on light cells, white on dark ones.
    static QColor textColour(const QColor& grey);

    explicit HeatMapPainter(const PeriodSummary& summary);

    // The height the map takes, in the painter's units; 0 without visitors.
    qreal height(qreal unitsPerMm) const;
    // Paints the map into the rectangle's top (height() of its width).
    void paint(QPainter& painter, const QRectF& area, qreal unitsPerMm) const;

private:
    const PeriodSummary& m_summary;
};
