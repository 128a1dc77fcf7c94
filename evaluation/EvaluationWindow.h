#pragma once

#include "core/evaluation/EvaluationLog.h"
#include "core/evaluation/EvaluationRun.h"
#include "core/evaluation/ExportSheet.h"
#include "core/evaluation/ShownResult.h"
#include "core/settings/EvaluationSettings.h"

#include <QMainWindow>
#include <optional>

class DayPicker;
class EvaluationSettingsDialog;
class EvaluationChart;
class FlexGrid;
class HeadlinePanel;
class QAction;
class QActionGroup;
class QBoxLayout;
class QCheckBox;
class QFrame;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class SourceChooser;
class StatusPanel;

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildChartTypeMenu();
    void buildGroupingControls(QBoxLayout* layout);
    void buildExportMenu(QMenu* datei);
    void GetValues();
    void restoreGroupingOptions();
    // Every change of the grouping options is written to the settings at once.
    void keepGroupingOptions();
    void openDatabaseFile();
    void showStores(const StoreList& list);

    void runEvaluation(int index);
    void runPeriod();
    void runSingleDay();
    // The headline figures of the period typed, shown in the panel "Kennzahlen".
    void runSummary();
    EvaluationSettings::GroupingOptions groupingOptions() const;
    void showGrouped(const GroupedResult& result);
    void showGroupedTable();
    void showGroupedChart();
    std::optional<ExportSheet> shownSheet() const;
    void exportShown(bool xlsx);
    void startEvaluation(const EvaluationJob& job);
    void cancelEvaluation();
    void showOutcome(const EvaluationOutcome& outcome);
    void showRunning(bool running);
    void showProgress();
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
    void openDateWindow(int target);
    void openSettings();
    void showAbout();
    void setDefaultButton(int index);
    bool chartMode() const;
    bool tableMode() const;

    QTabWidget* m_tab = nullptr;
    QFrame* m_frame3 = nullptr;
    QLineEdit* m_von = nullptr;
    QLineEdit* m_bis = nullptr;
    QLineEdit* m_datum = nullptr;
    QLineEdit* m_s1 = nullptr;
    QLineEdit* m_s2 = nullptr;
    QPushButton* m_ok[2] = {nullptr, nullptr};
    QComboBox* m_statistikTyp = nullptr;
    SourceChooser* m_quelle = nullptr;
    QLineEdit* m_pfadKZ = nullptr;
    FlexGrid* m_flex = nullptr;
    EvaluationChart* m_chart = nullptr;
    QLabel* m_leer = nullptr;
    StatusPanel* m_panel[3] = {nullptr, nullptr, nullptr};
    QProgressBar* m_progress = nullptr;
    QComboBox* m_einteilung = nullptr;
    QComboBox* m_vergleich = nullptr;
    QCheckBox* m_jeTerminal = nullptr;
    QCheckBox* m_bilanz = nullptr;
    QCheckBox* m_ruhetage = nullptr;
    QPushButton* m_abbrechen = nullptr;
    HeadlinePanel* m_headline = nullptr;
    QTimer* m_progressTimer = nullptr;

    QAction* m_mnuprint = nullptr;
    QAction* m_mnuAutoDruck = nullptr;
    QAction* m_mnuExportCsv = nullptr;
    QAction* m_mnuExportXlsx = nullptr;
    QAction* m_mnugraph = nullptr;
    QAction* m_mnutab = nullptr;
    QAction* m_mnustat = nullptr;
    QMenu* m_mnucharttype = nullptr;
    QActionGroup* m_chartTypes = nullptr;

    DayPicker* m_datumW = nullptr;
    EvaluationSettingsDialog* m_einstellungen = nullptr;

    QString m_connection;
    EvaluationRun* m_run = nullptr;
    int m_lastKind = -1;
    EvaluationLog m_log;
    int m_defaultButton = 0;
    ShownResult m_shown;
};
