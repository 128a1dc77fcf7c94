/*
 * Connects the query fields, a background evaluation run and the places that show its findings. A
 * request becomes an EvaluationJob in runPeriod(), runSingleDay() or runSummary() and goes to
 * m_run, whose finished signal brings the outcome to showOutcome(). The job carries its output
 * mode and options with it, so the outcome is shown the way it was asked for. m_lastKind remembers
 * the last table or chart request, which lets a change of mode repeat it. The print and export
 * menus work on what the result page shows at that moment.
 */
#include "evaluation/EvaluationWindow.h"

#include "core/evaluation/EvaluationQuery.h"
#include "core/settings/EvaluationSettings.h"
#include "core/storage/Database.h"
#include "core/support/DateValues.h"
#include "core/support/Logs.h"
#include "core/support/TextChecks.h"
#include "evaluation/EvaluationChart.h"
#include "evaluation/EvaluationSettingsDialog.h"
#include "evaluation/EvaluationStatusBar.h"
#include "evaluation/HeadlinePanel.h"
#include "evaluation/QueryPanel.h"
#include "evaluation/ResultGrid.h"
#include "evaluation/ResultPage.h"
#include "evaluation/ResultPrinter.h"
#include "evaluation/RunProgress.h"
#include "evaluation/SourceChooser.h"
#include "ui/MessageBox.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString caption = QStringLiteral("Quenvaro");
const QString invalidInput = QStringLiteral("Ungültige Eingabe !\rBitte korrigieren.");
const QString noPropertyValue = QStringLiteral("Ungültiger Eigenschaftswert");
constexpr int noPropertyValueNumber = 380;
constexpr int pdfNoticeMs = 20000;
constexpr int startGlanceMs = 200;

QString versionText()
{
    return QString::number(STATISTIK_VERSION_MAJOR) + QLatin1Char('.') + QString::number(STATISTIK_VERSION_MINOR) +
           QLatin1Char('.') + QString::number(STATISTIK_VERSION_REVISION);
}

// Notes a start problem in the log only; the window still opens.
void logStartError(const QString& description, int number)
{
    WriteLog(QStringLiteral("statistik.Form_load ") + description + QLatin1Char(' ') + QString::number(number));
}

QAction* action(QObject* parent, const QString& name, const QString& text)
{
    auto* created = new QAction(text, parent);
    created->setObjectName(name);
    return created;
}

} // namespace

EvaluationWindow::EvaluationWindow(QWidget* parent) : QMainWindow(parent)
{
    static int instances = 0;
    // A second window in the same process gets "statistik2" where the first has "statistik1", so
    // closing one window's connection by name does not touch the other's.
    m_connection = QStringLiteral("statistik") + QString::number(++instances);
    setObjectName(QStringLiteral("Statistik"));
    setWindowTitle(caption);
    MessageBox::setProgramTitle(caption);
    // The order matters from here on: the menus connect to m_tillImport from buildTabs(),
    // restoreSettings() sets the check mark of m_autoPrint from buildFileMenu(), and
    // openDatabaseFile() needs the path that restoreSettings() put into the query panel.
    buildTabs();
    buildFileMenu();
    buildModeMenu();
    resize(900, 650);

    WriteLog(QStringLiteral("Programmversion: ") + versionText());
    restoreSettings();
    openDatabaseFile();
    m_tab->setCurrentIndex(0);
    // The first tab is usually current already, and then setCurrentIndex() emits no
    // currentChanged. The direct call makes sure the panel and the menu entries match the tab.
    showTab(0);
    if (!m_query->offersDatabase())
        logStartError(noPropertyValue, noPropertyValueNumber);
    setFocus();
}

// Defined here because the header only declares ResultPrinter, and the unique_ptr needs the
// complete type to delete it.
EvaluationWindow::~EvaluationWindow() = default;

bool EvaluationWindow::isEvaluating() const
{
    return m_run->isRunning();
}

void EvaluationWindow::buildTabs()
{
    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    m_tab = new QTabWidget(central);
    m_tab->setObjectName(QStringLiteral("SSTab"));
    centralLayout->addWidget(m_tab, 1);
    // m_run is still null at this point and is created in openDatabaseFile(). The lambda looks the
    // member up on each call, so progress must not be asked for before then.
    m_progress = new RunProgress([this] { return m_run->progress(); }, central);
    centralLayout->addWidget(m_progress);
    setCentralWidget(central);
    m_status = new EvaluationStatusBar(this);
    setStatusBar(m_status);

    // Tab 0: the query fields, centred.
    auto* parameters = new QWidget(m_tab);
    auto* parametersLayout = new QHBoxLayout(parameters);
    m_query = new QueryPanel(parameters);
    parametersLayout->addStretch();
    parametersLayout->addWidget(m_query, 0, Qt::AlignTop);
    parametersLayout->addStretch();
    m_tab->addTab(parameters, QStringLiteral("Auswertungsparameter"));

    // The page, the printer and the export keep working with the address of m_log, which
    // restoreSettings() fills in only later.
    m_results = new ResultPage(m_status, &m_log, m_tab);
    m_tab->addTab(m_results, QStringLiteral("Tallero"));
    m_printer = std::make_unique<ResultPrinter>(m_results, m_status, &m_log);
    m_export = std::make_unique<ResultExport>(this, m_status, &m_log);
    m_tillImport = new TillImport(this);

    connect(m_query, &QueryPanel::evaluationRequested, this, &EvaluationWindow::runEvaluation);
    connect(m_query->headline(), &HeadlinePanel::requested, this, &EvaluationWindow::runSummary);
    // When another tab is current, this runs showTab() and its hideAll() before setCurrentIndex()
    // returns.
    connect(m_results, &ResultPage::revealed, this, [this] { m_tab->setCurrentIndex(1); });
    connect(m_tab, &QTabWidget::currentChanged, this, &EvaluationWindow::showTab);
    connect(m_progress, &RunProgress::cancelRequested, this, &EvaluationWindow::cancelEvaluation);
}

void EvaluationWindow::buildFileMenu()
{
    QMenu* datei = menuBar()->addMenu(QStringLiteral("&Datei"));
    datei->setObjectName(QStringLiteral("mnuopt"));
    m_print = action(this, QStringLiteral("mnuprint"), QStringLiteral("&Drucken..."));
    // Printing and exporting start disabled; showTab() enables them when the result tab comes up.
    m_print->setEnabled(false);
    m_autoPrint = action(this, QStringLiteral("mnuAutoDruck"), QStringLiteral("&automatisches Drucken"));
    m_autoPrint->setCheckable(true);
    m_exportCsv = action(this, QStringLiteral("mnuExportCsv"), QStringLiteral("Als &CSV exportieren..."));
    m_exportCsv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_exportXlsx =
        action(this, QStringLiteral("mnuExportXlsx"), QStringLiteral("Als &Excel-Arbeitsmappe exportieren..."));
    m_exportXlsx->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    QAction* tills = action(this, QStringLiteral("mnuKassendaten"), QStringLiteral("&Kassendaten importieren …"));
    QAction* options = action(this, QStringLiteral("mnueinst"), QStringLiteral("&Optionen"));
    datei->addActions({m_print, m_autoPrint});
    for (QAction* entry : {m_exportCsv, m_exportXlsx}) {
        entry->setEnabled(false);
        datei->addAction(entry);
    }
    datei->addActions({tills, options});
    connect(tills, &QAction::triggered, m_tillImport, &TillImport::start);
    connect(m_print, &QAction::triggered, this, &EvaluationWindow::printShown);
    // triggered comes from the user's choice and not from setChecked(), so restoring the check
    // mark in restoreSettings() does not write the setting back.
    connect(m_autoPrint, &QAction::triggered, this, [](bool checked) { EvaluationSettings::setAutoDruck(checked); });
    connect(m_exportCsv, &QAction::triggered, this, [this] { exportShown(ResultExport::Format::Csv); });
    connect(m_exportXlsx, &QAction::triggered, this, [this] { exportShown(ResultExport::Format::Xlsx); });
    connect(options, &QAction::triggered, this, &EvaluationWindow::openSettings);
}

void EvaluationWindow::buildModeMenu()
{
    QMenu* auswertung = menuBar()->addMenu(QStringLiteral("&Auswertung"));
    auswertung->setObjectName(QStringLiteral("mnuauswertung"));
    m_chartMode = action(this, QStringLiteral("mnugraph"), QStringLiteral("&Grafische Auswertung"));
    m_tableMode = action(this, QStringLiteral("mnutab"), QStringLiteral("&Tabellarische Auswertung"));
    m_statisticsMode = action(this, QStringLiteral("mnustat"), QStringLiteral("&Statistische Auswertung"));
    for (QAction* mode : {m_chartMode, m_tableMode, m_statisticsMode}) {
        mode->setCheckable(true);
        auswertung->addAction(mode);
        // Qt has already flipped the check mark when triggered arrives. chooseMode() sets the
        // marks of the three entries anew, so clicking the checked mode leaves it checked and
        // repeats the evaluation.
        connect(mode, &QAction::triggered, this, [this, mode] { chooseMode(mode); });
    }
    m_tableMode->setChecked(true);
    // This entry cannot be chosen while disabled, and chosenOutput() has no output for it.
    m_statisticsMode->setEnabled(false);

    QAction* info = action(this, QStringLiteral("mnuinfo"), QStringLiteral("&?"));
    menuBar()->addAction(info);
    connect(info, &QAction::triggered, this, &EvaluationWindow::showAbout);
}

void EvaluationWindow::restoreSettings()
{
    m_query->restore();
    if (!m_results->restoreChartType())
        logStartError(noPropertyValue, noPropertyValueNumber);
    m_autoPrint->setChecked(EvaluationSettings::autoDruck());
    // Assigned in place: the result page, printer and export hold a pointer to this very object,
    // so it must not be replaced by another one.
    m_log = EvaluationLog(EvaluationSettings::logging());
}

// Tests at the start whether the database can be opened, then sets up the run that does the
// reading. The inner block ends the life of the opened database before closeDatabase() is given
// its connection name.
void EvaluationWindow::openDatabaseFile()
{
    const QString path = m_query->databasePath();
    {
        // A glance only: the window must not wait for another program's write.
        OpenedDatabase opened = openDatabase(path, m_connection, OpenMode::ReadOnly, startGlanceMs);
        // Busy counts as present: another program holds the file at the moment, but a later
        // evaluation may well read it.
        if (opened.ok() || opened.busy)
            m_query->offerDatabase();
        // A busy database is reported to the user, another failure on an existing file goes to the
        // log, and a file that does not exist gets no message here.
        if (opened.busy)
            m_status->showError(opened.error);
        else if (!opened.ok() && FileExists(path))
            logStartError(opened.error, 0);
    }
    // The evaluations read on a connection of their own thread.
    closeDatabase(m_connection);
    m_run = new EvaluationRun(path, this);
    connect(m_run, &EvaluationRun::finished, this, &EvaluationWindow::showOutcome);
    // A database that could not be opened at the start is still offered once a run manages to open
    // it.
    connect(m_run, &EvaluationRun::databaseOpened, m_query, &QueryPanel::offerDatabase);
    connect(m_run, &EvaluationRun::storesRead, this, &EvaluationWindow::showStores);
    connect(m_query->sourceChooser(), &SourceChooser::storesWanted, m_run, &EvaluationRun::listStores);
    // A central source restored from the settings needs its stores right away; otherwise they are
    // read when the chooser asks for them.
    if (m_query->source().isCentral())
        m_run->listStores();
}

void EvaluationWindow::showStores(const StoreList& list)
{
    // The list is passed on even when it comes with an error, so the chooser shows what this
    // attempt brought.
    m_query->sourceChooser()->setStores(list.stores);
    if (!list.error.isEmpty())
        m_status->showError(list.error);
}

void EvaluationWindow::runEvaluation(int kind)
{
    // Kept before the input is checked, so a change of mode also repeats a request that was turned
    // down, with the fields as they are by then.
    m_lastKind = kind;
    m_results->beginEvaluation();
    if (kind == QueryPanel::Period)
        runPeriod();
    else
        runSingleDay();
}

void EvaluationWindow::runPeriod()
{
    const QString von = m_query->von();
    const QString bis = m_query->bis();
    // Only the pattern is checked here. Text that passes can still fail to give a job, which is
    // handled after periodJob(). Rejected input is not stored.
    if (!matchesDatePattern(von) || !matchesDatePattern(bis)) {
        MessageBox::show(this, QStringLiteral("Fehlermeldung 01"), invalidInput);
        return;
    }
    EvaluationSettings::storePeriodFields(von, bis);
    // Read once and used for both the heading and the job, so the hours named are the hours
    // evaluated.
    const HourRange hours = EvaluationSettings::hourRestriction();
    m_status->setHeading(EvaluationQuery::periodHeading(von, bis, hours));
    m_results->chart()->setCategoryTitle(QStringLiteral("Datum"));
    m_status->setSource(shownSourceCaption());
    const std::optional<EvaluationJob> job =
        EvaluationQuery::periodJob(von, bis, m_query->groupingOptions(), hours, EvaluationSettings::completenessRule());
    if (!job) {
        m_results->showFailure(dateFailure(), QString(), false);
        return;
    }
    startEvaluation(*job);
}

QString EvaluationWindow::shownSourceCaption() const
{
    const EvaluationSource source = m_query->source();
    // The corrected figures change the caption for a local source only; a central source keeps its
    // own caption even with the option set.
    const bool corrected = m_query->groupingOptions().korrigiert && !source.isCentral();
    return (corrected ? EvaluationSource::correctedLocal() : source).caption();
}

void EvaluationWindow::runSingleDay()
{
    const QString datum = m_query->datum();
    const QString s1 = m_query->fromHour();
    const QString s2 = m_query->toHour();
    if (!matchesDatePattern(datum) || s1.isEmpty() || s2.isEmpty()) {
        MessageBox::show(this, QStringLiteral("Fehlermeldung 02"), invalidInput);
        return;
    }
    EvaluationSettings::storeDayFields(datum, s1, s2);
    m_status->setHeading(EvaluationQuery::singleDayHeading(datum, s1, s2));
    m_results->chart()->setCategoryTitle(QStringLiteral("Stunde"));
    m_status->setSource(shownSourceCaption());
    const EvaluationQuery::SingleDayJob planned = EvaluationQuery::singleDayJob(datum, s1, s2);
    // The heading and source are already set and the fields stored when an unusable hour is found.
    // No run is started, and the notice says why.
    if (!planned.hourError.isEmpty()) {
        m_status->showError(planned.hourError);
        m_log.write(QStringLiteral("statistik.OK_btn_Click(1)") + planned.hourError);
        return;
    }
    startEvaluation(planned.job);
}

// Runs apart from the table and chart: it needs no output mode, leaves m_lastKind alone, and its
// outcome goes to the headline panel instead of the result page.
void EvaluationWindow::runSummary()
{
    const QString von = m_query->von();
    const QString bis = m_query->bis();
    const auto from = parseUserDate(von);
    const auto to = parseUserDate(bis);
    // Both dates must also parse, since they are dereferenced below without another check.
    if (!matchesDatePattern(von) || !matchesDatePattern(bis) || !from || !to) {
        MessageBox::show(this, QStringLiteral("Fehlermeldung 01"), invalidInput);
        return;
    }
    EvaluationJob job;
    job.kind = EvaluationJob::Kind::Summary;
    job.grouped.from = *from;
    job.grouped.to = *to;
    job.source = m_query->source();
    job.corrected = m_query->groupingOptions().korrigiert;
    m_run->start(job);
    m_progress->showRunning(true);
}

// Common last step of runPeriod() and runSingleDay(). The callers must have set the status heading
// first, because it becomes the period text of the result page.
void EvaluationWindow::startEvaluation(const EvaluationJob& job)
{
    const std::optional<EvaluationJob::Output> output = chosenOutput();
    if (!output)
        return;
    m_results->setPeriodText(m_status->heading());
    // The job built from the fields is completed on a copy with the mode, source and options in
    // force now. Later changes to the menu or settings do not affect this run.
    EvaluationJob wanted = job;
    wanted.output = *output;
    wanted.source = m_query->source();
    wanted.corrected = m_query->groupingOptions().korrigiert;
    wanted.completeness = EvaluationSettings::completenessRule();
    wanted.grouped.balanceAdjusted = EvaluationSettings::balanceAdjusted();
    m_run->start(wanted);
    m_progress->showRunning(true);
}

void EvaluationWindow::cancelEvaluation()
{
    m_run->cancel();
    // Hidden at once, without waiting for an outcome to arrive.
    m_progress->showRunning(false);
    m_status->setNotice(QStringLiteral("Auswertung abgebrochen."));
}

void EvaluationWindow::showOutcome(const EvaluationOutcome& outcome)
{
    m_progress->showRunning(false);
    // Summary and grouped outcomes are finished inside the switch; period and single day go on
    // below, where they share the table and chart handling.
    switch (outcome.job.kind) {
    case EvaluationJob::Kind::Summary:
        if (outcome.summary.failure)
            m_query->headline()->showFailure(outcome.summary.failure->description);
        else
            m_query->headline()->showSummary(outcome.summary.summary);
        return;
    case EvaluationJob::Kind::Grouped:
        m_results->showGrouped(outcome.grouped, outcome.job.output);
        return;
    case EvaluationJob::Kind::Period:
    case EvaluationJob::Kind::SingleDay:
        break;
    }
    const bool period = outcome.job.kind == EvaluationJob::Kind::Period;
    // The output comes from the job and not from the menu, whose check marks may have changed
    // while the run was reading.
    if (outcome.job.output == EvaluationJob::Output::Table) {
        m_results->showTable(period ? ResultGrid::Period : ResultGrid::SingleDay, outcome.table);
        return;
    }
    if (period && !outcome.chart.failure && outcome.chart.onlyDay) {
        // Data on one day only: that day hour by hour.
        m_query->setSingleDay(shortDate(*outcome.chart.onlyDay), QStringLiteral("0"), QStringLiteral("23"));
        // This starts a second run and makes single day the last kind, so a later change of mode
        // repeats that day and not the period. A period with figures on just one day thus ends as
        // a chart of its hours 0 to 23. The new outcome is no longer of kind Period, so it cannot
        // come back here.
        runEvaluation(QueryPanel::SingleDay);
        return;
    }
    m_results->showChart(outcome.chart);
}

void EvaluationWindow::showTab(int tab)
{
    // Whichever tab is entered, the result page starts out hidden; a result has to be shown after
    // the switch, not before.
    m_results->hideAll();
    const bool results = tab != 0;
    m_query->setVisible(!results);
    for (QAction* entry : {m_print, m_exportCsv, m_exportXlsx})
        entry->setEnabled(results);
}

void EvaluationWindow::chooseMode(QAction* mode)
{
    for (QAction* item : {m_chartMode, m_tableMode, m_statisticsMode})
        item->setChecked(item == mode);
    // With -1 nothing has been evaluated yet, and the choice only counts for the next request.
    if (m_lastKind != -1)
        runEvaluation(m_lastKind);
}

std::optional<EvaluationJob::Output> EvaluationWindow::chosenOutput() const
{
    if (m_chartMode->isChecked())
        return EvaluationJob::Output::Chart;
    if (m_tableMode->isChecked())
        return EvaluationJob::Output::Table;
    return std::nullopt;
}

bool EvaluationWindow::showsResult() const
{
    // The menu entries are enabled on the result tab even when the evaluation found nothing, so
    // printing and exporting ask here first.
    return m_tab->currentIndex() != 0 && !m_results->showsNothingFound();
}

void EvaluationWindow::printShown()
{
    if (!showsResult()) {
        m_status->setHeading(QStringLiteral("Druckvorgang angehalten: Nichts zum drucken !"));
        return;
    }
    const std::optional<EvaluationJob::Output> output = chosenOutput();
    const ResultPrinter::Outcome printed = output ? m_printer->print(*output) : ResultPrinter::Outcome();
    setWindowTitle(windowTitle() + QLatin1Char('-'));
    // An empty path means there is no file to name. The temporary message covers the status panels
    // for 20 seconds, after which Qt shows them again.
    if (printed.printed && !printed.pdf.isEmpty())
        statusBar()->showMessage(QStringLiteral("Gedruckt in die Datei ") + QDir::toNativeSeparators(printed.pdf),
                                 pdfNoticeMs);
}

void EvaluationWindow::exportShown(ResultExport::Format format)
{
    // With no result on show the export is still called, but without a sheet, and it is left to
    // deal with that.
    m_export->write(showsResult() ? m_results->shownSheet() : std::nullopt, format);
}

void EvaluationWindow::openSettings()
{
    // Created on first use and kept, so pathStored is connected just once however often the dialog
    // is opened.
    if (!m_settingsDialog) {
        m_settingsDialog = new EvaluationSettingsDialog(this);
        connect(m_settingsDialog, &EvaluationSettingsDialog::pathStored, m_query, &QueryPanel::setDatabasePath);
    }
    m_settingsDialog->open();
}

void EvaluationWindow::showAbout()
{
    MessageBox::show(this, caption,
                     QStringLiteral("Quenvaro Auswertung für Tallero, Version ") +
                         QString::number(STATISTIK_VERSION_MAJOR) + QLatin1Char('.') +
                         QString::number(STATISTIK_VERSION_MINOR) +
                         QStringLiteral("\r\rKundenzählung und Auswertung vom Tallero-Team\rwww.tallero.example"));
}

void EvaluationWindow::closeEvent(QCloseEvent* event)
{
    EvaluationSettings::write(QStringLiteral("Druckparameter"), QStringLiteral("param0"), QString());
    // Column widths are saved on closing, while the result page and its table still exist.
    m_results->keepTableWidths();
    m_query->closeDateWindow();
    if (m_settingsDialog)
        m_settingsDialog->close();
    event->accept();
}
