#pragma once

#include <QString>
#include <QVector>
#include <Qt>
#include <functional>

class QPrinter;
class StatisticsModel;

// The printed width of a text in millimetres, in the font in use.
using TextWidth = std::function<double(const QString&)>;

// The width in millimetres of a format entry: "w" left-aligned, ">w" right-aligned, "^w" centred.
double formatBreite(const QString& format);

// Fits one cell into its format entry: trailing blanks go, the text is cut from the right until
// it fits, then a centred cell is padded on both sides and a right-aligned one on the left,
// ending with one blank.
QString ZellText(const QString& text, const QString& format, const TextWidth& widthMm);

// The format entries of the columns joined with "|": each column gets its share of the grid's
// width in whole percent of the printable width, in whole millimetres.
QString spaltenFormate(const QVector<int>& gridWidths, const QVector<Qt::Alignment>& alignments,
                       double printableWidthMm);

// Prints the model's rows as a table under the title line, on as many pages as it takes. False
// when the printer could not be opened.
bool DruckeTabelle(QPrinter& printer, const StatisticsModel& model, const QVector<int>& gridWidths, bool landscape,
                   const QString& title);
