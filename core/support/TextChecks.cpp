/*
 * Checks and reshapes short texts by their form alone, apart from FileExists(), which asks the
 * file system.
 */
#include "core/support/TextChecks.h"

#include <limits>

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    // A directory of that name gives false; a link is judged by its target.
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool isDateText(const QString& text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,2}\\.[0-9]{1,2}\\.([0-9]{2}|[0-9]{4})")));
    return pattern.match(text).hasMatch();
}

std::optional<QString> normalizeDate(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return std::nullopt;
    // Only a single character gets a zero in front; an empty or longer part stays as it is.
    const auto twoDigits = [](const QString& part) { return part.size() == 1 ? QLatin1Char('0') + part : part; };
    return twoDigits(parts[0]) + QLatin1Char('.') + twoDigits(parts[1]) + QLatin1Char('.') + parts[2];
}

bool isIPText(const QString& text)
{
    return text.count(QLatin1Char('.')) >= 3;
}

int roundedHour(const QString& timeText)
{
    const QStringList parts = timeText.split(QLatin1Char(':'));
    // A missing or unreadable part counts as 0: "7" gives 7, "7:30" gives 8 and ":45" gives 1.
    const int hour = parts.value(0).trimmed().toInt();
    const int minute = parts.value(1).trimmed().toInt();
    // A largest possible hour stays as it is rather than overflow.
    return minute >= 30 && hour < std::numeric_limits<int>::max() ? hour + 1 : hour;
}
