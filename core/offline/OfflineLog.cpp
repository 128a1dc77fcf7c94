/*
 * Converts a terminal's offline log between bytes and lines, reads and writes it as a file, and
 * cuts records out by date. The reading and writing functions build on the two conversions, and
 * the date functions work on the lines in memory.
 */
#include "core/offline/OfflineLog.h"

#include "core/support/DateValues.h"

#include <QFile>
#include <QSaveFile>

QStringList offlineLogLines(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QString text = QString::fromLatin1(bytes);
    // The pair must be replaced before the lone CR, or each CR LF would give an extra empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Only one final ending is dropped: "a\n" gives one line, "a\n\n" gives "a" and an empty line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

QByteArray offlineLogBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

std::optional<QStringList> readOfflineLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return offlineLogLines(file.readAll());
}

bool writeOfflineLog(const QString& path, const QStringList& lines)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = offlineLogBytes(lines);
    // QSaveFile writes to a temporary file, so after a short write or a failed commit the old file
    // is still whole.
    return file.write(bytes) == bytes.size() && file.commit();
}

// The order of the two dates is not checked; with first after last, linesOutsideRange() cuts
// nothing but empty lines.
std::optional<DateRange> readDateRange(const QString& first, const QString& last)
{
    const auto from = parseUserDate(first);
    const auto to = parseUserDate(last);
    if (!from || !to)
        return std::nullopt;
    return DateRange{*from, *to};
}

QStringList linesOutsideRange(const QStringList& lines, const DateRange& range)
{
    QStringList kept;
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        const auto day = parseUserDate(line.left(10));
        if (day && range.first <= *day && *day <= range.last)
            continue;
        kept.append(line);
    }
    return kept;
}
