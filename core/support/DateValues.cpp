#include "core/support/DateValues.h"

#include "core/support/Clock.h"

#include <QRegularExpression>

QString dayValue(const QDate& day)
{
    // Written digit by digit: it runs for every counted hour and booked line, and the format
    // parser costs more than the statement it is bound to.
    int year = 0;
    int month = 0;
    int dayOfMonth = 0;
    day.getDate(&year, &month, &dayOfMonth);
    if (!day.isValid() || year < 0 || year > 9999)
        return day.toString(QStringLiteral("yyyy-MM-dd"));
    QString text(10, QLatin1Char('-'));
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = QLatin1Char(char('0' + value % 10));
    };
    put(0, year, 4);
    put(5, month, 2);
    put(8, dayOfMonth, 2);
    return text;
}

namespace {

// The decimal number of count ASCII digits from first on, or -1.
int digitsAt(const QString& text, int first, int count)
{
    int value = 0;
    for (int i = first; i < first + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

// Read by hand: QDate::fromString() works through its format again for every value, and a year's
// evaluation reads tens of thousands of them.
std::optional<QDate> fromDayValue(const QString& stored)
{
    if (stored.size() < 10 || stored[4] != QLatin1Char('-') || stored[7] != QLatin1Char('-'))
        return std::nullopt;
    const int year = digitsAt(stored, 0, 4);
    const int month = digitsAt(stored, 5, 2);
    const int day = digitsAt(stored, 8, 2);
    if (year < 0 || month < 0 || day < 0 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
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
