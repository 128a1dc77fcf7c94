#pragma once

#include "core/evaluation/ExportSheet.h"

class QPdfWriter;

// An evaluation as a PDF file, laid out as the window prints its table (printTable): its title
// and its note on every page, the table with its header and its first column on every page, the
// total rows in bold, "Seite n von m" at the foot of each page.
namespace ReportPdf {

// The error description, or an empty text when the file was written.
QString write(const ExportSheet& sheet, const QString& path);

// What the reports share: A4 at 300 dpi, drawn from the paper's corner.
constexpr int resolution = 300;
void setUpA4(QPdfWriter& writer, const QString& title);
// "Die Datei … kann nicht geschrieben werden."
QString notWritten(const QString& path);

} // namespace ReportPdf
