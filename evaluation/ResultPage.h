#pragma once

#include "core/evaluation/EvaluationRun.h"
#include "core/evaluation/ShownResult.h"

#include <QWidget>
#include <optional>

class ChartTypeMenu;
class EvaluationChart;
class EvaluationLog;
class EvaluationStatusBar;
class EvaluationTable;
class QLabel;

// The result tab "Tallero": the table, the chart with its menu, or "Kein Eintrag" ("leer"), one at
// a time in the same place, with the shown result that printouts and exports read. The heading,
// the totals and what went wrong go to the status bar.
class ResultPage : public QWidget {
    Q_OBJECT

public:
    ResultPage(EvaluationStatusBar* status, const EvaluationLog* log, QWidget* parent = nullptr);

    EvaluationTable* table() const { return m_table; }
    EvaluationChart* chart() const { return m_chart; }
    const ShownResult& shown() const { return m_shown; }

    // The chart type of einstellung.ini; false when it is none.
    bool restoreChartType();

    // A new evaluation is asked for.
    void beginEvaluation();
    // The evaluation started: what its printouts name as its period.
    void setPeriodText(const QString& text);

    void showTable(int layout, const TableResult& result);
    void showChart(const ChartResult& result);
    void showGrouped(const GroupedResult& result, EvaluationJob::Output output);
    // Nothing of a failed evaluation is shown, not even what came before the failure.
    void showFailure(const Failure& failure, const QString& logPrefix, bool withNumber);
    void hideAll();

    // "Kein Eintrag" is shown.
    bool showsNothingFound() const;
    // The table or chart shown, as an export writes it.
    std::optional<ExportSheet> shownSheet() const;

    // Writes the list's column widths to einstellung.ini when a list was shown.
    void keepTableWidths() const;

Q_SIGNALS:
    // A result or "Kein Eintrag" is about to be shown: the tab is to come to the front.
    void revealed();

private:
    void reveal(QWidget* shown);
    void showNothingFound();
    void formatList(int layout, bool withIncompleteColumn);

    EvaluationStatusBar* m_status;
    const EvaluationLog* m_log;
    EvaluationTable* m_table;
    EvaluationChart* m_chart;
    ChartTypeMenu* m_chartTypes;
    QLabel* m_leer;
    ShownResult m_shown;
};
