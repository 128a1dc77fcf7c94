#pragma once

#include "core/evaluation/GroupedEvaluation.h"
#include "core/evaluation/PeriodSummary.h"
#include "core/evaluation/ResultTable.h"

#include <QSqlDatabase>
#include <QString>

// The evaluations "korrigiert": the hour rows times the correction factors of the doors' audits
// (EvaluationSource::correctedLocal), shown beside the counted figures. tblstatistik stays as it was counted.
namespace CorrectedEvaluation {

// Why the file's counts cannot be corrected (no audit has given a factor yet); empty when they can.
QString missingFactors(const QSqlDatabase& db);

// Every series of raw followed by its corrected twin, named "… korrigiert"; the categories, notes and
// marks those of raw.
ResultTable besideCorrected(const ResultTable& raw, const ResultTable& corrected);

// The local file's grouped evaluation with every series beside its corrected twin; a failure when the
// file has no factors.
GroupedResult grouped(const QSqlDatabase& db, const BalanceDirections& directions, const EvaluationRequest& request);
// The local file's summary from the corrected rows, the counted visitors beside; a failure when the
// file has no factors.
SummaryResult summary(const QSqlDatabase& db, const QDate& from, const QDate& to);

// The suffix of a corrected series' name.
QString suffix();

} // namespace CorrectedEvaluation
