/*
 * Translates between the choices of a grouped evaluation and words: command-line words into
 * choices, and choices into column titles, names and heading text. It also works out how far back
 * a comparison period lies.
 */
#include "core/evaluation/EvaluationRequest.h"

namespace {
constexpr int daysPerWeek = 7;
constexpr int weeksPerYear = 52;
} // namespace

std::optional<Grouping> groupingFromWord(const QString& word)
{
    // Lower-casing first makes "Tage" and "TAGE" match too; an unknown word gives no value rather
    // than a default.
    const QString lower = word.toLower();
    if (lower == QLatin1String("stunden"))
        return Grouping::Hours;
    if (lower == QLatin1String("tage"))
        return Grouping::Days;
    if (lower == QLatin1String("wochen"))
        return Grouping::Weeks;
    if (lower == QLatin1String("monate"))
        return Grouping::Months;
    if (lower == QLatin1String("wochentage"))
        return Grouping::Weekdays;
    return std::nullopt;
}

std::optional<Comparison> comparisonFromWord(const QString& word)
{
    const QString lower = word.toLower();
    if (lower == QLatin1String("vorjahr"))
        return Comparison::PreviousYear;
    if (lower == QLatin1String("vorperiode"))
        return Comparison::PreviousPeriod;
    return std::nullopt;
}

int comparisonShiftDays(const EvaluationRequest& request)
{
    switch (request.comparison) {
    case Comparison::PreviousYear:
        // 364 days: Monday 2 March 2026 is compared with Monday 3 March 2025.
        return weeksPerYear * daysPerWeek;
    case Comparison::PreviousPeriod:
        // Both ends belong to the period, hence the 1: for 1 to 7 March daysTo gives 6, the shift
        // is 7, and the comparison ends the day before the period starts.
        return static_cast<int>(request.from.daysTo(request.to)) + 1;
    case Comparison::None:
        break;
    }
    return 0;
}

QString categoryTitle(Grouping grouping)
{
    switch (grouping) {
    case Grouping::Hours:
        return QStringLiteral("Stunde");
    case Grouping::Days:
        return QStringLiteral("Datum");
    case Grouping::Weeks:
        return QStringLiteral("Woche");
    case Grouping::Months:
        return QStringLiteral("Monat");
    case Grouping::Weekdays:
        return QStringLiteral("Wochentag");
    }
    return QString();
}

QString comparisonName(Comparison comparison)
{
    switch (comparison) {
    case Comparison::PreviousYear:
        return QStringLiteral("Vorjahr");
    case Comparison::PreviousPeriod:
        return QStringLiteral("Vorperiode");
    case Comparison::None:
        break;
    }
    return QString();
}

QString hourRangeWords(const HourRange& hours)
{
    // The last hour is read to its end, so the hours 9 to 23 are shown as "9 bis 24".
    return QStringLiteral(", nur %1 bis %2 Uhr").arg(hours.first).arg(hours.last + 1);
}
