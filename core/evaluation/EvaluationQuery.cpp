/*
 * Turns the dates, hours and options given for an evaluation into a job and a heading, without
 * touching a database. A period stays a plain list while no grouping option is set, and its date
 * texts then travel on unparsed; otherwise it becomes a grouped request built from parsed dates. A
 * single day carries its two hours as numbers, together with the error text if one was rejected.
 */
#include "core/evaluation/EvaluationQuery.h"

#include "core/support/DateValues.h"

#include <algorithm>

namespace {

// The entries of "Einteilung" after the first, the list per input and day.
const Grouping groupings[] = {Grouping::Hours, Grouping::Days, Grouping::Weeks, Grouping::Months, Grouping::Weekdays};
// The entries of "Vergleich".
const Comparison comparisons[] = {Comparison::None, Comparison::PreviousYear, Comparison::PreviousPeriod};

// A position outside the array, such as -1, yields the fallback instead of reading past the
// array's ends.
template <typename T, std::size_t n> T entry(const T (&entries)[n], int index, T fallback)
{
    return index >= 0 && index < static_cast<int>(n) ? entries[index] : fallback;
}

} // namespace

namespace EvaluationQuery {

bool asksForGrouping(const EvaluationSettings::GroupingOptions& options)
{
    // Position 0 means the plain list or no comparison, so only positions above 0 ask for a
    // grouping.
    return options.einteilung > 0 || options.vergleich > 0 || options.jeTerminal || options.bilanz || options.ruhetage;
}

EvaluationRequest groupedRequest(const EvaluationSettings::GroupingOptions& options, const QDate& from, const QDate& to,
                                 const HourRange& hours, const CompletenessRule& completeness)
{
    EvaluationRequest request;
    request.from = from;
    request.to = to;
    // The array leaves out the plain list, so position 3 becomes index 2, Weeks. Position 0
    // becomes -1 and falls back to Days, which happens when only a comparison or another option
    // asked for the grouping.
    request.grouping = entry(groupings, options.einteilung - 1, Grouping::Days);
    // This array does hold None at index 0, so the position is used unshifted.
    request.comparison = entry(comparisons, options.vergleich, Comparison::None);
    request.perTerminal = options.jeTerminal;
    request.balance = options.bilanz;
    request.hideClosedDays = options.ruhetage;
    request.completeness = completeness;
    request.hours = hours;
    return request;
}

std::optional<EvaluationJob> periodJob(const QString& von, const QString& bis,
                                       const EvaluationSettings::GroupingOptions& options, const HourRange& hours,
                                       const CompletenessRule& completeness)
{
    EvaluationJob job;
    // This branch yields a job for whatever was typed; only the grouped one below needs real
    // dates.
    if (!asksForGrouping(options)) {
        job.kind = EvaluationJob::Kind::Period;
        job.von = von;
        job.bis = bis;
        job.hours = hours;
        return job;
    }
    const auto from = parseUserDate(von);
    const auto to = parseUserDate(bis);
    if (!from || !to)
        return std::nullopt;
    job.kind = EvaluationJob::Kind::Grouped;
    job.grouped = groupedRequest(options, *from, *to, hours, completeness);
    return job;
}

SingleDayJob singleDayJob(const QString& datum, const QString& fromHour, const QString& toHour)
{
    const HourValue h1 = hourValue(fromHour);
    const HourValue h2 = hourValue(toHour);
    SingleDayJob planned;
    // When both hours are rejected, the first one's text wins. The job is filled in even then, so
    // the caller has to look at hourError before running it.
    planned.hourError = h1.error.isEmpty() ? h2.error : h1.error;
    planned.job.kind = EvaluationJob::Kind::SingleDay;
    planned.job.datum = datum;
    planned.job.h1 = h1.hour;
    planned.job.h2 = h2.hour;
    return planned;
}

QString periodHeading(const QString& von, const QString& bis, const HourRange& hours)
{
    // Hours that cover the whole day, 0 to 23, add nothing before the full stop.
    return QStringLiteral("Quenvaro für die Periode zwischen dem ") + von + QStringLiteral(" bis ") + bis +
           (hours.restricts() ? hourRangeWords(hours) : QString()) + QLatin1Char('.');
}

QString singleDayHeading(const QString& datum, const QString& s1, const QString& s2)
{
    return QStringLiteral("Quenvaro für den ") + datum + QStringLiteral(", zwischen ") + s1 + QStringLiteral(" und ") +
           s2 + QStringLiteral(" Uhr.");
}

} // namespace EvaluationQuery
