#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// The terminal's offline log clog.txt: one record per line, the date in its first ten characters.
// Lines are kept byte for byte (Latin-1 maps every byte to one character and back).

inline const QString offlineLogName = QStringLiteral("clog.txt");

// The most a terminal writes for one input and hour: its six-digit count column.
constexpr qint32 largestRecordCount = 999999;

// Lines ended by CR LF, LF or a lone CR; a last line without ending counts too.
QStringList offlineLogLines(const QByteArray& bytes);
// Every line followed by CR LF.
QByteArray offlineLogBytes(const QStringList& lines);

// No value when the file cannot be read.
std::optional<QStringList> readOfflineLog(const QString& path);
// Replaces the file as a whole; false when it could not be written.
bool writeOfflineLog(const QString& path, const QStringList& lines);

struct DateRange {
    QDate first;
    QDate last;
};

// Both texts must be dates as users type them; no value otherwise.
std::optional<DateRange> readDateRange(const QString& first, const QString& last);

// The lines that stay when every record of the range (whole days, both ends included) is cut out.
// Empty lines go; a line whose first ten characters are no date stays.
QStringList linesOutsideRange(const QStringList& lines, const DateRange& range);
