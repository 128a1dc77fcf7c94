#pragma once

#include "core/evaluation/EvaluationQueries.h"

#include <numeric>

// Every cell of a chart's matrix added up, whatever its series.
inline qint64 sumOf(const ChartMatrix& matrix)
{
    qint64 sum = 0;
    for (const auto& column : matrix.values)
        sum += std::accumulate(column.begin(), column.end(), qint64(0));
    return sum;
}
