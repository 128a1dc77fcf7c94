/*
 * Turns a sheet into CSV text cell by cell and row by row, and saves it as one block of bytes.
 */
#include "core/evaluation/CsvWriter.h"

#include "core/support/WriteFailure.h"

#include <QSaveFile>

namespace {

QString quoted(const QString& cell)
{
    // Only a cell containing the separator, a quote or a line break is quoted, with inner quotes
    // doubled: a"b becomes "a""b".
    static const QString special = QStringLiteral(";\"\r\n");
    const bool needsQuotes = std::any_of(cell.begin(), cell.end(), [](QChar c) { return special.contains(c); });
    if (!needsQuotes)
        return cell;
    QString inner = cell;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString line(const QStringList& cells)
{
    QStringList quotedCells;
    for (const QString& cell : cells)
        quotedCells.append(quoted(cell));
    return quotedCells.join(QLatin1Char(';')) + QStringLiteral("\r\n");
}

} // namespace

namespace CsvWriter {

QByteArray bytes(const ExportSheet& sheet)
{
    QString text = line(sheet.headers);
    for (const QStringList& row : shownRows(sheet))
        text += line(row);
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

QString write(const ExportSheet& sheet, const QString& path)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // export leaves an existing file as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes(sheet)) >= 0 && file.commit())
        return QString();
    return fileWriteFailure(path);
}

} // namespace CsvWriter
