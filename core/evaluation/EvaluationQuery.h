#pragma once

#include "core/evaluation/EvaluationRequest.h"
#include "core/evaluation/EvaluationRun.h"
#include "core/settings/EvaluationSettings.h"

#include <QString>
#include <optional>

// What the evaluation window's query tab asks for, worked out without its widgets.
namespace EvaluationQuery {

// Any option of "Einteilung und Vergleich der Periode" other than the plain list per input and day.
bool asksForGrouping(const EvaluationSettings::GroupingOptions& options);

// The grouped evaluation of a period that the options ask for.
EvaluationRequest groupedRequest(const EvaluationSettings::GroupingOptions& options, const QDate& from, const QDate& to,
                                 const HourRange& hours, const CompletenessRule& completeness);

// The job of a period typed as von and bis: its list per input and day, or the grouped evaluation
// the options ask for; none when they ask for one and a date is no date.
std::optional<EvaluationJob> periodJob(const QString& von, const QString& bis,
                                       const EvaluationSettings::GroupingOptions& options, const HourRange& hours,
                                       const CompletenessRule& completeness);

// The job of a single day between two hours as typed; the hours' error text when one is no hour.
struct SingleDayJob {
    EvaluationJob job;
    QString hourError;
};
SingleDayJob singleDayJob(const QString& datum, const QString& fromHour, const QString& toHour);

// "Quenvaro für die Periode zwischen dem … bis …." with the hours read when they are restricted.
QString periodHeading(const QString& von, const QString& bis, const HourRange& hours);
// "Quenvaro für den …, zwischen … und … Uhr."
QString singleDayHeading(const QString& datum, const QString& s1, const QString& s2);

} // namespace EvaluationQuery
