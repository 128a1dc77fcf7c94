#pragma once

#include "core/evaluation/EvaluationLog.h"
#include "core/evaluation/EvaluationRun.h"
#include "core/evaluation/ExportSheet.h"
#include "core/evaluation/ShownResult.h"
#include "core/settings/EvaluationSettings.h"

#include <QMainWindow>
#include <optional>

class EvaluationSettingsDialog;
class EvaluationChart;
class EvaluationStatusBar;
class FlexGrid;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QTabWidget;
class QueryPanel;
class RunProgress;

// The evaluation program's main window "Quenvaro": query fields on the first tab, the result as
// a table or a chart on the second, totals in the status bar, printing of either.
class EvaluationWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit EvaluationWindow(QWidget* parent = nullptr);
    ~EvaluationWindow() override;

    // -1 none yet, 0 period, 1 single day.
    int lastKind() const { return m_lastKind; }
    // An evaluation is being read.
    bool isEvaluating() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildChartTypeMenu();
    void buildExportMenu(QMenu* datei);
    void GetValues();
    void openDatabaseFile();
    void showStores(const StoreList& list);

    void runEvaluation(int index);
    void runPeriod();
    void runSingleDay();
    // The headline figures of the period typed, shown in the panel "Kennzahlen".
    void runSummary();
    void showGrouped(const GroupedResult& result);
    void showGroupedTable();
    void showGroupedChart();
    std::optional<ExportSheet> shownSheet() const;
    void exportShown(bool xlsx);
    void startEvaluation(const EvaluationJob& job);
    void cancelEvaluation();
    void showOutcome(const EvaluationOutcome& outcome);
    void formatTable(int layout, bool withIncompleteColumn);
    void showTable(const TableResult& result);
    void showChart(const EvaluationOutcome& outcome);
    void showFailure(const Failure& failure, const QString& logPrefix, bool withNumber);
    void showEmpty();
    void showTab(int tab);
    void chooseMode(QAction* mode);
    void chooseChartType(int code);
    void printShown();
    bool printChart(class QPrinter& printer);
    bool printTable(class QPrinter& printer);
    void openSettings();
    void showAbout();
    bool chartMode() const;
    bool tableMode() const;

    QTabWidget* m_tab = nullptr;
    QueryPanel* m_query = nullptr;
    FlexGrid* m_flex = nullptr;
    EvaluationChart* m_chart = nullptr;
    QLabel* m_leer = nullptr;
    EvaluationStatusBar* m_status = nullptr;
    RunProgress* m_progress = nullptr;

    QAction* m_mnuprint = nullptr;
    QAction* m_mnuAutoDruck = nullptr;
    QAction* m_mnuExportCsv = nullptr;
    QAction* m_mnuExportXlsx = nullptr;
    QAction* m_mnugraph = nullptr;
    QAction* m_mnutab = nullptr;
    QAction* m_mnustat = nullptr;
    QMenu* m_mnucharttype = nullptr;
    QActionGroup* m_chartTypes = nullptr;

    EvaluationSettingsDialog* m_einstellungen = nullptr;

    QString m_connection;
    EvaluationRun* m_run = nullptr;
    int m_lastKind = -1;
    EvaluationLog m_log;
    ShownResult m_shown;
};
