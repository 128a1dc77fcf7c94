#pragma once

#include "ui/FlexGrid.h"

#include <QString>

// How the result grid is laid out, sorted and how its widths are kept.
namespace ResultGrid {

enum Layout { SingleDay = 2, Period = 3 };

// Clears the grid and sets up the columns of the layout with the widths stored in param1
// ("w0,w1,w2[,w3]" in twips; empty: 2000 each). Returns the error description when stored
// widths could not be applied; the grid is set up all the same.
QString formatFlex(FlexGrid& grid, int layout, const QString& param1, bool withIncompleteColumn = false);

// The sort order chosen by the column number: 0 none, 1 generic ascending, 2 generic
// descending, 3 numeric ascending.
SortOrder orderForColumn(int column);

// The widths of columns 0 to 3 (as many as the grid has), joined by ",".
QString widthsText(const FlexGrid& grid);

} // namespace ResultGrid
