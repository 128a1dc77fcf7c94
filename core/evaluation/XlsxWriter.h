#pragma once

#include "core/evaluation/ExportSheet.h"

// An Excel workbook of one sheet: a bold, frozen header row; dates as dates, counts as numbers,
// changes as percentages; the sum row as formulas over the data rows, then the average row.
namespace XlsxWriter {

// The error description, or an empty text when the file was written.
QString write(const ExportSheet& sheet, const QString& path);

// "A", "B", … "Z", "AA", … for a column counted from 0.
QString columnName(int column);

} // namespace XlsxWriter
