#include "evaluation/EvaluationWindow.h"

#include "core/evaluation/CsvWriter.h"
#include "core/evaluation/EvaluationQuery.h"
#include "core/evaluation/GroupedEvaluation.h"
#include "core/evaluation/XlsxWriter.h"
#include "core/settings/EvaluationSettings.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"
#include "core/support/LocalIP.h"
#include "core/support/Logs.h"
#include "core/support/ProgramDir.h"
#include "core/support/TextChecks.h"
#include "evaluation/ChartSeriesMenu.h"
#include "evaluation/EvaluationChart.h"
#include "evaluation/EvaluationSettingsDialog.h"
#include "evaluation/EvaluationStatusBar.h"
#include "evaluation/HeadlinePanel.h"
#include "evaluation/PrintJob.h"
#include "evaluation/QueryPanel.h"
#include "evaluation/ResultGrid.h"
#include "evaluation/RunProgress.h"
#include "evaluation/SourceChooser.h"
#include "ui/FlexGrid.h"
#include "ui/MessageBox.h"
#include "ui/PrintGrid.h"
#include "ui/PrinterChoice.h"
#include "ui/SaveFileDialog.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString caption = QStringLiteral("Quenvaro");
const QString invalidInput = QStringLiteral("Ungültige Eingabe !\rBitte korrigieren.");
const QString noPropertyValue = QStringLiteral("Ungültiger Eigenschaftswert");
constexpr int noPropertyValueNumber = 380;
constexpr int groupedColumnTwips = 1800;
constexpr int pdfNoticeMs = 20000;

QString versionText()
{
    return QString::number(STATISTIK_VERSION_MAJOR) + QLatin1Char('.') + QString::number(STATISTIK_VERSION_MINOR) +
           QLatin1Char('.') + QString::number(STATISTIK_VERSION_REVISION);
}

constexpr int startGlanceMs = 200;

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
    m_connection = QStringLiteral("statistik") + QString::number(++instances);
    setObjectName(QStringLiteral("Statistik"));
    setWindowTitle(caption);
    MessageBox::setProgramTitle(caption);
    buildControls();
    buildMenus();
    resize(900, 650);

    WriteLog(QStringLiteral("Programmversion: ") + versionText());
    GetValues();
    m_lastKind = -1;
    openDatabaseFile();
    m_tab->setCurrentIndex(0);
    showTab(0);
    if (!m_query->offersDatabase())
        logStartError(noPropertyValue, noPropertyValueNumber);
    setFocus();
}

EvaluationWindow::~EvaluationWindow() = default;

bool EvaluationWindow::isEvaluating() const
{
    return m_run->isRunning();
}

void EvaluationWindow::buildControls()
{
    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    m_tab = new QTabWidget(central);
    m_tab->setObjectName(QStringLiteral("SSTab"));
    centralLayout->addWidget(m_tab, 1);
    m_progress = new RunProgress([this] { return m_run->progress(); }, central);
    centralLayout->addWidget(m_progress);
    setCentralWidget(central);

    // Tab 0: the query fields, centred.
    auto* parameters = new QWidget(m_tab);
    auto* parametersLayout = new QHBoxLayout(parameters);
    m_query = new QueryPanel(parameters);
    parametersLayout->addStretch();
    parametersLayout->addWidget(m_query, 0, Qt::AlignTop);
    parametersLayout->addStretch();
    m_tab->addTab(parameters, QStringLiteral("Auswertungsparameter"));

    // Tab 1: grid, chart and the empty-result label share one place.
    auto* results = new QWidget(m_tab);
    auto* resultsLayout = new QGridLayout(results);
    m_flex = new FlexGrid(results);
    m_flex->setObjectName(QStringLiteral("flex"));
    m_flex->setSortOrderFor(&ResultGrid::orderForColumn);
    m_chart = new EvaluationChart(results);
    m_leer = new QLabel(QStringLiteral("Kein Eintrag"), results);
    m_leer->setObjectName(QStringLiteral("leer"));
    m_leer->setAlignment(Qt::AlignCenter);
    QFont leerFont = m_leer->font();
    leerFont.setPointSize(16);
    m_leer->setFont(leerFont);
    resultsLayout->addWidget(m_flex, 0, 0);
    resultsLayout->addWidget(m_chart, 0, 0);
    resultsLayout->addWidget(m_leer, 0, 0);
    m_tab->addTab(results, QStringLiteral("Tallero"));

    m_status = new EvaluationStatusBar(this);
    setStatusBar(m_status);

    connect(m_query, &QueryPanel::evaluationRequested, this, &EvaluationWindow::runEvaluation);
    connect(m_query->headline(), &HeadlinePanel::requested, this, &EvaluationWindow::runSummary);
    connect(m_tab, &QTabWidget::currentChanged, this, &EvaluationWindow::showTab);
    connect(m_progress, &RunProgress::cancelRequested, this, &EvaluationWindow::cancelEvaluation);
    connect(m_chart, &EvaluationChart::rightButtonPressed, this,
            [this](const QPoint& position) { m_mnucharttype->popup(position); });
}

void EvaluationWindow::buildMenus()
{
    QMenu* datei = menuBar()->addMenu(QStringLiteral("&Datei"));
    datei->setObjectName(QStringLiteral("mnuopt"));
    m_mnuprint = action(this, QStringLiteral("mnuprint"), QStringLiteral("&Drucken..."));
    m_mnuprint->setEnabled(false);
    m_mnuAutoDruck = action(this, QStringLiteral("mnuAutoDruck"), QStringLiteral("&automatisches Drucken"));
    m_mnuAutoDruck->setCheckable(true);
    QAction* mnueinst = action(this, QStringLiteral("mnueinst"), QStringLiteral("&Optionen"));
    datei->addActions({m_mnuprint, m_mnuAutoDruck});
    buildExportMenu(datei);
    datei->addAction(mnueinst);
    connect(m_mnuprint, &QAction::triggered, this, &EvaluationWindow::printShown);
    connect(m_mnuAutoDruck, &QAction::triggered, this, [](bool checked) { EvaluationSettings::setAutoDruck(checked); });
    connect(mnueinst, &QAction::triggered, this, &EvaluationWindow::openSettings);

    QMenu* auswertung = menuBar()->addMenu(QStringLiteral("&Auswertung"));
    auswertung->setObjectName(QStringLiteral("mnuauswertung"));
    m_mnugraph = action(this, QStringLiteral("mnugraph"), QStringLiteral("&Grafische Auswertung"));
    m_mnutab = action(this, QStringLiteral("mnutab"), QStringLiteral("&Tabellarische Auswertung"));
    m_mnustat = action(this, QStringLiteral("mnustat"), QStringLiteral("&Statistische Auswertung"));
    for (QAction* mode : {m_mnugraph, m_mnutab, m_mnustat}) {
        mode->setCheckable(true);
        auswertung->addAction(mode);
        connect(mode, &QAction::triggered, this, [this, mode] { chooseMode(mode); });
    }
    m_mnutab->setChecked(true);
    m_mnustat->setEnabled(false);

    QAction* mnuinfo = action(this, QStringLiteral("mnuinfo"), QStringLiteral("&?"));
    menuBar()->addAction(mnuinfo);
    connect(mnuinfo, &QAction::triggered, this, &EvaluationWindow::showAbout);

    buildChartTypeMenu();
}

void EvaluationWindow::buildExportMenu(QMenu* datei)
{
    m_mnuExportCsv = action(this, QStringLiteral("mnuExportCsv"), QStringLiteral("Als &CSV exportieren..."));
    m_mnuExportCsv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_mnuExportXlsx =
        action(this, QStringLiteral("mnuExportXlsx"), QStringLiteral("Als &Excel-Arbeitsmappe exportieren..."));
    m_mnuExportXlsx->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    for (QAction* entry : {m_mnuExportCsv, m_mnuExportXlsx}) {
        entry->setEnabled(false);
        datei->addAction(entry);
    }
    connect(m_mnuExportCsv, &QAction::triggered, this, [this] { exportShown(false); });
    connect(m_mnuExportXlsx, &QAction::triggered, this, [this] { exportShown(true); });
}

void EvaluationWindow::buildChartTypeMenu()
{
    m_mnucharttype = new QMenu(QStringLiteral("Chart Typ"), this);
    m_mnucharttype->setObjectName(QStringLiteral("mnucharttype"));
    m_chartTypes = new QActionGroup(this);
    struct Item {
        const char* name;
        const char* text;
        int code;
    };
    const Item items3D[] = {{"mnu3dl", "3D Linie", 2},
                            {"mnu3db", "3D Balken", 0},
                            {"mnu3df", "3D Fläche", 4},
                            {"mnu3ds", "3D Stufe", 6},
                            {"mnu3dk", "3D Komb", 8}};
    const Item items2D[] = {{"mnu2dl", "2D Linie", 3}, {"mnu2db", "2D Balken", 1}, {"mnu2df", "2D Fläche", 5},
                            {"mnu2ds", "2D Stufe", 7}, {"mnu2dk", "2D Komb", 9},   {"mnu2dp", "2D Torte", 14}};
    const auto addItems = [this](QMenu* menu, const Item* first, const Item* last) {
        for (const Item* item = first; item != last; ++item) {
            QAction* type = action(this, QString::fromLatin1(item->name), QString::fromUtf8(item->text));
            type->setCheckable(true);
            type->setData(item->code);
            m_chartTypes->addAction(type);
            menu->addAction(type);
            const int code = item->code;
            connect(type, &QAction::triggered, this, [this, code] { chooseChartType(code); });
        }
    };
    QMenu* menu3D = m_mnucharttype->addMenu(QStringLiteral("3D Chart"));
    menu3D->setObjectName(QStringLiteral("mnu3d"));
    addItems(menu3D, std::begin(items3D), std::end(items3D));
    QMenu* menu2D = m_mnucharttype->addMenu(QStringLiteral("2D Chart"));
    menu2D->setObjectName(QStringLiteral("mnu2d"));
    addItems(menu2D, std::begin(items2D), std::end(items2D));
    auto* seriesMenu = new ChartSeriesMenu(m_mnucharttype);
    m_mnucharttype->addMenu(seriesMenu);
    m_chart->setTopSeries(seriesMenu->chosen());
    connect(seriesMenu, &ChartSeriesMenu::topChosen, m_chart, &EvaluationChart::setTopSeries);
}

void EvaluationWindow::GetValues()
{
    m_query->restore();
    if (!m_chart->setChartType(EvaluationSettings::chartType()))
        logStartError(noPropertyValue, noPropertyValueNumber);
    const auto checked = m_chartTypes->actions();
    for (QAction* type : checked)
        type->setChecked(type->data().toInt() == m_chart->chartType());
    m_mnuAutoDruck->setChecked(EvaluationSettings::autoDruck());
    m_log = EvaluationLog(EvaluationSettings::logging());
}

void EvaluationWindow::openDatabaseFile()
{
    const QString path = m_query->databasePath();
    {
        // A glance only: the window must not wait for another program's write.
        OpenedDatabase opened = openDatabase(path, m_connection, OpenMode::ReadOnly, startGlanceMs);
        if (opened.ok() || opened.busy)
            m_query->offerDatabase();
        if (opened.busy)
            m_status->showError(opened.error);
        else if (!opened.ok() && FileExists(path))
            logStartError(opened.error, 0);
    }
    // The evaluations read on a connection of their own thread.
    closeDatabase(m_connection);
    m_run = new EvaluationRun(path, this);
    connect(m_run, &EvaluationRun::finished, this, &EvaluationWindow::showOutcome);
    connect(m_run, &EvaluationRun::databaseOpened, m_query, &QueryPanel::offerDatabase);
    connect(m_run, &EvaluationRun::storesRead, this, &EvaluationWindow::showStores);
    connect(m_query->sourceChooser(), &SourceChooser::storesWanted, m_run, &EvaluationRun::listStores);
    if (m_query->source().isCentral())
        m_run->listStores();
}

void EvaluationWindow::showStores(const StoreList& list)
{
    m_query->sourceChooser()->setStores(list.stores);
    if (!list.error.isEmpty())
        m_status->showError(list.error);
}

bool EvaluationWindow::chartMode() const
{
    return m_mnugraph->isChecked();
}

bool EvaluationWindow::tableMode() const
{
    return m_mnutab->isChecked();
}

void EvaluationWindow::runEvaluation(int index)
{
    m_lastKind = index;
    m_shown.forgetGrouped();
    m_flex->setSortOrderFor(&ResultGrid::orderForColumn);
    if (index == 0)
        runPeriod();
    else
        runSingleDay();
}

void EvaluationWindow::runPeriod()
{
    const QString von = m_query->von();
    const QString bis = m_query->bis();
    if (!matchesDatePattern(von) || !matchesDatePattern(bis)) {
        MessageBox::show(this, QStringLiteral("Fehlermeldung 01"), invalidInput);
        return;
    }
    EvaluationSettings::SetValues1(von, bis);
    const HourRange hours = EvaluationSettings::hourRestriction();
    m_status->setHeading(EvaluationQuery::periodHeading(von, bis, hours));
    m_chart->setCategoryTitle(QStringLiteral("Datum"));
    m_status->setSource(m_query->source().caption());
    EvaluationJob job;
    if (EvaluationQuery::asksForGrouping(m_query->groupingOptions())) {
        const auto from = parseUserDate(von);
        const auto to = parseUserDate(bis);
        if (!from || !to) {
            showFailure(dateFailure(), QString(), false);
            return;
        }
        job.kind = EvaluationJob::Kind::Grouped;
        job.grouped = EvaluationQuery::groupedRequest(m_query->groupingOptions(), *from, *to, hours,
                                                      EvaluationSettings::completenessRule());
    } else {
        job.kind = EvaluationJob::Kind::Period;
        job.von = von;
        job.bis = bis;
        job.hours = hours;
    }
    startEvaluation(job);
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
    EvaluationSettings::SetValues2(datum, s1, s2);
    m_status->setHeading(EvaluationQuery::singleDayHeading(datum, s1, s2));
    m_chart->setCategoryTitle(QStringLiteral("Stunde"));
    m_status->setSource(m_query->source().caption());
    const HourValue h1 = hourValue(s1);
    const HourValue h2 = hourValue(s2);
    const QString hourError = h1.error.isEmpty() ? h2.error : h1.error;
    if (!hourError.isEmpty()) {
        m_status->showError(hourError);
        m_log.write(QStringLiteral("statistik.OK_btn_Click(1)") + hourError);
        return;
    }
    EvaluationJob job;
    job.kind = EvaluationJob::Kind::SingleDay;
    job.datum = datum;
    job.h1 = h1.hour;
    job.h2 = h2.hour;
    startEvaluation(job);
}

void EvaluationWindow::runSummary()
{
    const QString von = m_query->von();
    const QString bis = m_query->bis();
    const auto from = parseUserDate(von);
    const auto to = parseUserDate(bis);
    if (!matchesDatePattern(von) || !matchesDatePattern(bis) || !from || !to) {
        MessageBox::show(this, QStringLiteral("Fehlermeldung 01"), invalidInput);
        return;
    }
    EvaluationJob job;
    job.kind = EvaluationJob::Kind::Summary;
    job.grouped.from = *from;
    job.grouped.to = *to;
    job.source = m_query->source();
    m_run->start(job);
    m_progress->showRunning(true);
}

void EvaluationWindow::startEvaluation(const EvaluationJob& job)
{
    if (!chartMode() && !tableMode())
        return;
    m_shown.setPeriodText(m_status->heading());
    EvaluationJob wanted = job;
    wanted.output = chartMode() ? EvaluationJob::Output::Chart : EvaluationJob::Output::Table;
    wanted.source = m_query->source();
    wanted.completeness = EvaluationSettings::completenessRule();
    m_run->start(wanted);
    m_progress->showRunning(true);
}

void EvaluationWindow::cancelEvaluation()
{
    m_run->cancel();
    m_progress->showRunning(false);
    m_status->setNotice(QStringLiteral("Auswertung abgebrochen."));
}

void EvaluationWindow::showOutcome(const EvaluationOutcome& outcome)
{
    m_progress->showRunning(false);
    if (outcome.job.kind == EvaluationJob::Kind::Summary) {
        if (outcome.summary.failure)
            m_query->headline()->showFailure(outcome.summary.failure->description);
        else
            m_query->headline()->showSummary(outcome.summary.summary);
        return;
    }
    if (outcome.job.kind == EvaluationJob::Kind::Grouped) {
        showGrouped(outcome.grouped);
        return;
    }
    const bool period = outcome.job.kind == EvaluationJob::Kind::Period;
    if (outcome.job.output == EvaluationJob::Output::Chart) {
        showChart(outcome);
        return;
    }
    formatTable(period ? ResultGrid::Period : ResultGrid::SingleDay, outcome.table.incomplete);
    if (outcome.table.failure) {
        showFailure(*outcome.table.failure, QStringLiteral("statistik.FehlerKzT: "), false);
        return;
    }
    showTable(outcome.table);
}

void EvaluationWindow::formatTable(int layout, bool withIncompleteColumn)
{
    const QString error = ResultGrid::formatFlex(
        *m_flex, layout,
        EvaluationSettings::read(QStringLiteral("Druckparameter"), QStringLiteral("param1"), QString()),
        withIncompleteColumn);
    if (error.isEmpty())
        return;
    m_status->showError(error);
    m_log.write(QStringLiteral("statistik.formatFlex(1,") + QString::number(layout) + QLatin1Char(')') + error);
}

void EvaluationWindow::showGrouped(const GroupedResult& result)
{
    if (result.failure) {
        showFailure(*result.failure, QStringLiteral("statistik.Einteilung: "), false);
        return;
    }
    if (result.table.rowCount() == 0 || result.table.seriesCount() == 0) {
        showEmpty();
        return;
    }
    m_shown.showGrouped(result.table);
    m_status->setHeading(result.table.title);
    m_status->setNotice(totalsText(m_shown.totals()));
    if (chartMode())
        showGroupedChart();
    else if (tableMode())
        showGroupedTable();
}

void EvaluationWindow::showGroupedTable()
{
    const ExportSheet sheet = m_shown.grouped()->sheet();
    // Categories keep their order and the total rows stay at the bottom.
    m_flex->setSortOrderFor([](int) { return SortOrder::None; });
    m_flex->resetGrid(sheet.headers);
    for (int column = 0; column < sheet.columnCount(); ++column)
        m_flex->setColWidthTwips(column, groupedColumnTwips);
    m_flex->addRows(shownRows(sheet));
    m_tab->setCurrentIndex(1);
    m_flex->show();
    m_chart->hide();
    m_leer->hide();
}

void EvaluationWindow::showGroupedChart()
{
    m_chart->setCategoryTitle(categoryTitle(m_shown.grouped()->grouping));
    m_chart->setMatrix(m_shown.chartMatrix());
    m_tab->setCurrentIndex(1);
    m_chart->show();
    m_flex->hide();
    m_leer->hide();
}

std::optional<ExportSheet> EvaluationWindow::shownSheet() const
{
    if (m_tab->currentIndex() == 0 || !m_leer->isHidden())
        return std::nullopt;
    if (m_shown.grouped())
        return m_shown.grouped()->sheet();
    if (!m_chart->isHidden())
        return matrixSheet(m_status->heading(), m_chart->categoryTitle(), m_shown.chartMatrix());
    if (!m_flex->isHidden())
        return shownListSheet(m_status->heading(), m_flex->model().headers(), m_flex->model().rows());
    return std::nullopt;
}

void EvaluationWindow::exportShown(bool xlsx)
{
    const std::optional<ExportSheet> sheet = shownSheet();
    if (!sheet) {
        m_status->setHeading(QStringLiteral("Export angehalten: Nichts zu exportieren !"));
        return;
    }
    const QString path = SaveFileDialog::ask(
        this, xlsx ? QStringLiteral("Als Excel-Arbeitsmappe exportieren") : QStringLiteral("Als CSV exportieren"),
        programFile(xlsx ? QStringLiteral("auswertung.xlsx") : QStringLiteral("auswertung.csv")),
        xlsx ? QStringLiteral("Excel-Arbeitsmappe (*.xlsx)") : QStringLiteral("CSV-Datei (*.csv)"));
    if (path.isEmpty())
        return;
    const QString error = xlsx ? XlsxWriter::write(*sheet, path) : CsvWriter::write(*sheet, path);
    if (!error.isEmpty()) {
        m_status->showError(error);
        m_log.write(QStringLiteral("statistik.Export: ") + error);
        return;
    }
    m_status->setNotice(QStringLiteral("Exportiert nach ") + QDir::toNativeSeparators(path));
}

void EvaluationWindow::showFailure(const Failure& failure, const QString& logPrefix, bool withNumber)
{
    // Nothing of a failed evaluation is shown, not even what came before the failure.
    m_chart->hide();
    m_flex->hide();
    if (failure.dateRejected) {
        m_status->showError(failure.description);
        return;
    }
    QString text = QStringLiteral("Fehler: ") + failure.description;
    if (withNumber && !failure.number.isEmpty())
        text += QLatin1Char(' ') + failure.number;
    m_status->setNotice(text);
    m_log.write(logPrefix + failure.description);
}

void EvaluationWindow::showEmpty()
{
    m_tab->setCurrentIndex(1);
    m_chart->hide();
    m_flex->hide();
    m_shown.forgetTotals();
    m_leer->show();
}

void EvaluationWindow::showTable(const TableResult& result)
{
    if (result.rows.isEmpty()) {
        showEmpty();
        return;
    }
    m_flex->addRows(result.rows);
    m_flex->setTotalRows(shownListTotals(m_flex->model().headers(), m_flex->model().rows()));
    m_status->setHeading(QString::number(m_flex->rows() - 1) + QStringLiteral(" Einträge gefunden."));
    m_tab->setCurrentIndex(1);
    m_flex->show();
    m_chart->hide();
    m_leer->hide();
}

void EvaluationWindow::showChart(const EvaluationOutcome& outcome)
{
    const ChartResult& result = outcome.chart;
    if (result.failure) {
        showFailure(*result.failure, QStringLiteral("FehlerKzG: "), true);
        return;
    }
    if (outcome.job.kind == EvaluationJob::Kind::Period && result.onlyDay) {
        // Data on one day only: that day hour by hour.
        m_query->setSingleDay(shortDate(*result.onlyDay), QStringLiteral("0"), QStringLiteral("23"));
        runEvaluation(1);
        return;
    }
    if (result.matrix.rowCount() == 0) {
        showEmpty();
        return;
    }
    m_shown.showChart(result.matrix);
    m_status->setNotice(totalsText(m_shown.totals()));
    m_chart->setMatrix(m_shown.chartMatrix());
    m_tab->setCurrentIndex(1);
    m_chart->show();
    m_flex->hide();
    m_leer->hide();
}

void EvaluationWindow::showTab(int tab)
{
    m_flex->hide();
    m_chart->hide();
    m_leer->hide();
    const bool results = tab != 0;
    m_query->setVisible(!results);
    for (QAction* entry : {m_mnuprint, m_mnuExportCsv, m_mnuExportXlsx})
        entry->setEnabled(results);
}

void EvaluationWindow::chooseMode(QAction* mode)
{
    for (QAction* item : {m_mnugraph, m_mnutab, m_mnustat})
        item->setChecked(item == mode);
    if (m_lastKind != -1)
        runEvaluation(m_lastKind);
}

void EvaluationWindow::chooseChartType(int code)
{
    m_chart->setChartType(code);
    EvaluationSettings::setChartType(code);
}

void EvaluationWindow::printShown()
{
    if (m_tab->currentIndex() == 0 || !m_leer->isHidden()) {
        m_status->setHeading(QStringLiteral("Druckvorgang angehalten: Nichts zum drucken !"));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    const QString pdf = PrinterChoice::setUp(printer, EvaluationSettings::drucker());
    bool printed = false;
    if (chartMode())
        printed = printChart(printer);
    else if (tableMode())
        printed = printTable(printer);
    setWindowTitle(windowTitle() + QLatin1Char('-'));
    if (printed && !pdf.isEmpty())
        statusBar()->showMessage(QStringLiteral("Gedruckt in die Datei ") + QDir::toNativeSeparators(pdf), pdfNoticeMs);
}

bool EvaluationWindow::printChart(QPrinter& printer)
{
    PrintJob::ChartPrintout printout;
    printout.text = PrintJob::chartPrintText(m_status->source(), GetLocalIP(), m_status->heading(),
                                             m_shown.chartMatrix().columnLabels, m_shown.totals());
    printout.period = m_shown.periodText();
    if (!m_shown.incompleteNote().isEmpty())
        printout.text += QStringLiteral("\r\n") + m_shown.incompleteNote();
    printout.drawChart = [this](QPainter& painter, const QRectF& target) { m_chart->render(painter, target); };
    printout.legend = m_chart->legendEntries();
    const QString error = PrintJob::printChart(printer, printout);
    if (error.isEmpty())
        return true;
    WriteLog(QStringLiteral("statistik.mnuprint ") + error + QStringLiteral(" 0"));
    m_status->setHeading(error);
    return false;
}

bool EvaluationWindow::printTable(QPrinter& printer)
{
    QString header = PrintJob::gridHeaderLine(m_status->source(), GetLocalIP(), m_status->heading());
    if (!m_shown.incompleteNote().isEmpty())
        header += QStringLiteral("  ") + m_shown.incompleteNote();
    const QString error = PrintGrid(printer, *m_flex, PageMargins{10, 20, 10, 10}, header, m_shown.periodText());
    if (error.isEmpty())
        return true;
    m_status->setHeading(QStringLiteral("Fehler: ") + error);
    m_log.write(QStringLiteral("statistik.PrintGrid: ") + error);
    return false;
}

void EvaluationWindow::openSettings()
{
    if (!m_einstellungen) {
        m_einstellungen = new EvaluationSettingsDialog(this);
        connect(m_einstellungen, &EvaluationSettingsDialog::pathStored, m_query, &QueryPanel::setDatabasePath);
    }
    m_einstellungen->open();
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
    if (m_flex->cols() > 0 && !m_shown.grouped())
        EvaluationSettings::write(QStringLiteral("Druckparameter"), QStringLiteral("param1"),
                                  ResultGrid::widthsText(*m_flex));
    m_query->closeDateWindow();
    if (m_einstellungen)
        m_einstellungen->close();
    event->accept();
}
