#pragma once

#include "ui/TablePrinter.h"

#include <QString>

class FlexGrid;
class QPrinter;

// Prints the grid as printTable does: on every page the header line at 10 mm from the left and
// the top (and the second line below it, when given), the grid's column titles and the rows (the
// data rows, then the total rows in bold) inside the margins. Columns of numbers stand
// right-aligned. Returns the error description, or an empty text when the document was printed.
QString PrintGrid(QPrinter& printer, const FlexGrid& grid, const PageMargins& margins, const QString& headerLine,
                  const QString& secondLine = QString());
