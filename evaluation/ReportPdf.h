#pragma once

#include "core/evaluation/ExportSheet.h"

// An evaluation as a PDF file, laid out as the window prints its table (printTable): its title
// and its note on every page, the table with its header and its first column on every page, the
// total rows in bold, "Seite n von m" at the foot of each page.
namespace ReportPdf {

// The error description, or an empty text when the file was written.
QString write(const ExportSheet& sheet, const QString& path);

} // namespace ReportPdf
