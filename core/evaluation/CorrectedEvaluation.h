#pragma once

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

// The suffix of a corrected series' name.
QString suffix();

} // namespace CorrectedEvaluation
