#include "core/support/DateValues.h"

#include "core/support/Clock.h"

#include <QRegularExpression>

QString dayValue(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QDate> fromDayValue(const QString& stored)
{
    const QDate day = QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    return day;
}

QString timestampValue(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString jetDateNow()
{
    return timestampValue(Clock::now());
}

std::optional<QDate> parseUserDate(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("\\s*([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{2}|[0-9]{4})\\s*")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    int year = match.captured(3).toInt();
    if (match.captured(3).size() == 2)
        year += year < 30 ? 2000 : 1900;
    const QDate day(year, match.captured(2).toInt(), match.captured(1).toInt());
    if (!day.isValid())
        return std::nullopt;
    return day;
}

QString shortDate(const QDate& day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}
