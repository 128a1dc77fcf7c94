/*
 * Takes in a new result: showGrouped keeps the table, then goes through showChart, which derives
 * the totals from the matrix.
 */
#include "core/evaluation/ShownResult.h"

void ShownResult::showChart(const ChartMatrix& matrix)
{
    m_chartMatrix = matrix;
    m_totals = computeTotals(m_chartMatrix);
}

void ShownResult::showGrouped(const ResultTable& table)
{
    m_grouped = table;
    showChart(table.chartMatrix());
}

QString ShownResult::incompleteNote() const
{
    return m_grouped ? m_grouped->incompleteNote() : QString();
}
