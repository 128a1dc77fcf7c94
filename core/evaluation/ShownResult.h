#pragma once

#include "core/evaluation/EvaluationQueries.h"
#include "core/evaluation/ResultTable.h"

#include <QString>
#include <optional>

// What the result tab shows, as its printouts and exports read it: the period it is of, the chart
// matrix with its totals, and the grouped evaluation when it is one.
class ShownResult {
public:
    // The heading of the evaluation asked for, printed at the top of every page.
    const QString& periodText() const { return m_periodText; }
    void setPeriodText(const QString& text) { m_periodText = text; }

    const ChartMatrix& chartMatrix() const { return m_chartMatrix; }
    const ZaehlerTotals& totals() const { return m_totals; }
    const std::optional<ResultTable>& grouped() const { return m_grouped; }

    // A plain chart of a period or a day.
    void showChart(const ChartMatrix& matrix);
    // A grouped evaluation, as a table or a chart.
    void showGrouped(const ResultTable& table);
    // A new evaluation is asked for: the grouped one shown before is no longer.
    void forgetGrouped() { m_grouped.reset(); }
    // Nothing was found.
    void forgetTotals() { m_totals = ZaehlerTotals(); }

    // What the printouts say about incomplete rows of a grouped evaluation; empty for others.
    QString incompleteNote() const;

private:
    QString m_periodText;
    ChartMatrix m_chartMatrix;
    ZaehlerTotals m_totals;
    std::optional<ResultTable> m_grouped;
};
