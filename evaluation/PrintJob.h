#pragma once

#include "core/evaluation/EvaluationQueries.h"

#include <QColor>
#include <QString>
#include <QVector>
#include <functional>

class QPainter;
class QPrinter;
class QRectF;

// What a printout of an evaluation shows.
namespace PrintJob {

// "täglich " for a period evaluation (panel 1 speaks of "die Periode"), else "stündlich ".
QString periodWord(const QString& panel1);

// The text block of a chart page: source and address, the evaluation, then one line per input
// whose total is above 0.
QString chartPrintText(const QString& panel2, const QString& localIP, const QString& panel1, const QStringList& inputs,
                       const ZaehlerTotals& totals);

// The line at the top of every grid page.
QString gridHeaderLine(const QString& panel2, const QString& localIP, const QString& panel1);

struct LegendEntry {
    QString name;
    QColor color;
    bool comparison = false; // a comparison period: drawn dashed, and so is its sample
};

// A chart printout: the text block, then the chart, drawn by drawChart into the rectangle it is
// given (in the painter's device units), then the legend in as many columns as the width takes,
// each entry after a sample of its series' line in its colour, dashed for a comparison period.
// The chart moves to a page of its own when the text leaves too little room, and the legend
// follows on pages of its own when it does not fit below the chart. Every page names the period
// at the top and carries its number at the bottom.
struct ChartPrintout {
    QString text;
    QString period;
    std::function<void(QPainter&, const QRectF&)> drawChart;
    QVector<LegendEntry> legend;
};

// Returns the error description, or an empty text.
QString printChart(QPrinter& printer, const ChartPrintout& printout);

} // namespace PrintJob
