#pragma once

#include "core/evaluation/EvaluationQueries.h"

#include <QImage>
#include <QString>

class QPrinter;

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

// One page: the text at the top, the picture below it, as large as the page allows and undistorted.
// Returns the error description, or an empty text.
QString PrintPictureToFitPage(QPrinter& printer, const QImage& picture, const QString& text);

} // namespace PrintJob
