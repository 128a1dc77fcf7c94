#pragma once

#include "core/evaluation/BalanceDirections.h"
#include "core/evaluation/EvaluationQueries.h"
#include "core/evaluation/EvaluationRequest.h"
#include "core/evaluation/ResultTable.h"

#include <QSqlDatabase>
#include <optional>

struct GroupedResult {
    ResultTable table; // no categories when neither period has a count
    std::optional<Failure> failure;
};

// A period of the hour rows grouped by hour, day, ISO week, month or weekday, per input name or per
// terminal and input, optionally with the balance (each input counted in by its direction) and a
// comparison period. Days without any count are closed: their rows hold 0, or leave the result
// when the request hides them.
class GroupedEvaluation {
public:
    explicit GroupedEvaluation(QSqlDatabase db, EvaluationSource source = EvaluationSource::local(),
                               BalanceDirections directions = BalanceDirections());

    GroupedResult run(const EvaluationRequest& request) const;

private:
    QSqlDatabase m_db;
    EvaluationSource m_source;
    BalanceDirections m_directions;
};
