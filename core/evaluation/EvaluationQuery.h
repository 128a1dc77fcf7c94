#pragma once

#include "core/evaluation/EvaluationRequest.h"
#include "core/settings/EvaluationSettings.h"

#include <QString>

// What the evaluation window's query tab asks for, worked out without its widgets.
namespace EvaluationQuery {

// Any option of "Einteilung und Vergleich der Periode" other than the plain list per input and day.
bool asksForGrouping(const EvaluationSettings::GroupingOptions& options);

// The grouped evaluation of a period that the options ask for.
EvaluationRequest groupedRequest(const EvaluationSettings::GroupingOptions& options, const QDate& from, const QDate& to,
                                 const HourRange& hours, const CompletenessRule& completeness);

// "Quenvaro für die Periode zwischen dem … bis …." with the hours read when they are restricted.
QString periodHeading(const QString& von, const QString& bis, const HourRange& hours);
// "Quenvaro für den …, zwischen … und … Uhr."
QString singleDayHeading(const QString& datum, const QString& s1, const QString& s2);

} // namespace EvaluationQuery
