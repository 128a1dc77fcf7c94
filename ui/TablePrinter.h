#pragma once

#include "ui/TableLayout.h"

#include <QString>
#include <QStringList>

class QPagedPaintDevice;

// Page margins in millimetres.
struct PageMargins {
    double left = 10;
    double top = 20;
    double right = 10;
    double bottom = 10;
};

// A table printout: the title on every page, then the table inside the margins.
struct TablePrintout {
    QStringList title;      // lines, each wrapped to the page's width
    double titleTopMm = 10; // from the page's top; the left margin is the title's too
    PageMargins margins;
    PrintTable table;
};

// "Seite n von m" at the foot of every printed page.
QString pageNumberText(int page, int pages);

// Prints the table over as many pages as it needs (TableLayout), in portrait or, when the table
// fits better so, in landscape; "Seite n von m" in the bottom margin. The device must paint from
// the paper's corner (a full-page printer, a PDF writer without margins). Returns the error
// description, or an empty text when the document was printed.
QString printTable(QPagedPaintDevice& device, const TablePrintout& printout);
