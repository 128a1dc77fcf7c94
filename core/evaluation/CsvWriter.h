#pragma once

#include "core/evaluation/ExportSheet.h"

#include <QByteArray>

// CSV as German spreadsheets open it: UTF-8 with a byte order mark, ";" between cells, decimal
// commas, a header row, CR LF line ends; the total rows below the data.
namespace CsvWriter {

QByteArray bytes(const ExportSheet& sheet);
// The error description, or an empty text when the file was written.
QString write(const ExportSheet& sheet, const QString& path);

} // namespace CsvWriter
