#pragma once

#include "core/evaluation/EvaluationLog.h"
#include "core/evaluation/EvaluationRun.h"
#include "evaluation/ResultExport.h"
#include "evaluation/TillImport.h"

#include <QMainWindow>
#include <memory>
#include <optional>

class EvaluationSettingsDialog;
class EvaluationStatusBar;
class QAction;
class QTabWidget;
class QueryPanel;
class ResultPage;
class ResultPrinter;
class RunProgress;

// The evaluation program's main window "Quenvaro": the query panel on the first tab, the result
// page (table or chart) on the second, totals in the status bar; the menus print and export the
// result shown. The window builds these, reads the settings once and passes what one part asks for
// to the evaluation run and what the run finds to the parts that show it.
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
    void buildTabs();
    void buildFileMenu();
    void buildModeMenu();
    void restoreSettings();
    void openDatabaseFile();
    void showStores(const StoreList& list);

    void runEvaluation(int kind);
    void runPeriod();
    void runSingleDay();
    // The source shown in the status line: "Tallero, korrigiert" when the corrected figures are asked for.
    QString shownSourceCaption() const;
    // The headline figures of the period typed, shown in the panel "Kennzahlen".
    void runSummary();
    void startEvaluation(const EvaluationJob& job);
    void cancelEvaluation();
    void showOutcome(const EvaluationOutcome& outcome);

    void showTab(int tab);
    void chooseMode(QAction* mode);
    // What "Grafische" or "Tabellarische Auswertung" asks for; none while neither is checked.
    std::optional<EvaluationJob::Output> chosenOutput() const;
    bool showsResult() const;
    void printShown();
    void exportShown(ResultExport::Format format);
    void openSettings();
    void showAbout();

    QTabWidget* m_tab = nullptr;
    QueryPanel* m_query = nullptr;
    ResultPage* m_results = nullptr;
    EvaluationStatusBar* m_status = nullptr;
    RunProgress* m_progress = nullptr;
    std::unique_ptr<ResultPrinter> m_printer;
    std::unique_ptr<ResultExport> m_export;
    TillImport* m_tillImport = nullptr;

    QAction* m_print = nullptr;
    QAction* m_autoPrint = nullptr;
    QAction* m_exportCsv = nullptr;
    QAction* m_exportXlsx = nullptr;
    QAction* m_chartMode = nullptr;
    QAction* m_tableMode = nullptr;
    QAction* m_statisticsMode = nullptr;
    EvaluationSettingsDialog* m_settingsDialog = nullptr;

    QString m_connection;
    EvaluationRun* m_run = nullptr;
    EvaluationLog m_log;
    int m_lastKind = -1;
};
