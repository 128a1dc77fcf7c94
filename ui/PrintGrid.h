#pragma once

#include <QString>

class FlexGrid;
class QPrinter;

// Page margins in millimetres.
struct PageMargins {
    double left = 10;
    double top = 20;
    double right = 10;
    double bottom = 10;
};

// "Seite n von m" at the foot of every printed page.
QString pageNumberText(int page, int pages);

// Prints the grid page by page in portrait: on every page the header line at 10 mm from the left
// and the top (and the second line below it, when given), the grid's column titles, as many rows
// (the data rows, then the total rows) as fit inside the margins and "Seite n von m" in the bottom margin. Returns the
// error description, or an empty text when the document was printed.
QString PrintGrid(QPrinter& printer, const FlexGrid& grid, const PageMargins& margins, const QString& headerLine,
                  const QString& secondLine = QString());
