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
#include "evaluation/DayPicker.h"
#include "evaluation/EvaluationChart.h"
#include "evaluation/EvaluationSettingsDialog.h"
#include "evaluation/HeadlinePanel.h"
#include "evaluation/PrintJob.h"
#include "evaluation/ResultGrid.h"
#include "evaluation/SourceChooser.h"
#include "evaluation/StatusPanel.h"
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
constexpr int dateWindowOffsetTwips = 2000;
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

// A day that has not come yet holds no counts: the field says so (tooltip, red frame).
void flagFutureDate(QLineEdit* field)
{
    const auto day = parseUserDate(field->text());
    const bool future = day && *day > Clock::today();
    field->setProperty("zukunft", future);
    field->setToolTip(future ? QStringLiteral("Dieses Datum liegt in der Zukunft; dafür gibt es noch keine Zählwerte.")
                             : QString());
    field->setStyleSheet(future ? QStringLiteral("QLineEdit { border: 1px solid #c00000; }") : QString());
}

QLineEdit* field(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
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
    keepGroupingOptions();
    m_lastKind = -1;
    openDatabaseFile();
    m_tab->setCurrentIndex(0);
    showTab(0);
    if (m_statistikTyp->count() == 0)
        logStartError(noPropertyValue, noPropertyValueNumber);
    else
        m_statistikTyp->setCurrentIndex(0);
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
    auto* running = new QHBoxLayout;
    m_progress = new QProgressBar(central);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->hide();
    m_abbrechen = new QPushButton(QStringLiteral("Abbrechen"), central);
    m_abbrechen->setObjectName(QStringLiteral("Abbrechen_btn"));
    m_abbrechen->hide();
    running->addWidget(m_progress, 1);
    running->addWidget(m_abbrechen);
    // The row keeps its room while hidden: a result resized by it would be drawn anew, a large
    // chart taking longer than the whole evaluation.
    for (QWidget* shown : {static_cast<QWidget*>(m_progress), static_cast<QWidget*>(m_abbrechen)}) {
        QSizePolicy policy = shown->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        shown->setSizePolicy(policy);
    }
    centralLayout->addLayout(running);
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(100);
    setCentralWidget(central);

    // Tab 0: the query fields, centred.
    auto* parameters = new QWidget(m_tab);
    auto* parametersLayout = new QHBoxLayout(parameters);
    m_frame3 = new QFrame(parameters);
    m_frame3->setObjectName(QStringLiteral("Frame3"));
    parametersLayout->addStretch();
    parametersLayout->addWidget(m_frame3, 0, Qt::AlignTop);
    parametersLayout->addStretch();
    auto* frameLayout = new QVBoxLayout(m_frame3);

    auto* source = new QHBoxLayout;
    auto* label1 = new QLabel(QStringLiteral("Anwenden auf"), m_frame3);
    label1->setObjectName(QStringLiteral("Label1"));
    m_statistikTyp = new QComboBox(m_frame3);
    m_statistikTyp->setObjectName(QStringLiteral("statistikTyp"));
    m_statistikTyp->setMinimumWidth(200);
    source->addWidget(label1);
    source->addWidget(m_statistikTyp, 1);
    frameLayout->addLayout(source);
    m_quelle = new SourceChooser(m_frame3);
    m_quelle->setObjectName(QStringLiteral("abfrageFrame_Quelle"));
    frameLayout->addWidget(m_quelle);

    auto* period = new QGroupBox(QStringLiteral("von / bis Datum"), m_frame3);
    period->setObjectName(QStringLiteral("abfrageFrame_0"));
    auto* periodLayout = new QHBoxLayout(period);
    m_von = field(QStringLiteral("von"), period);
    m_bis = field(QStringLiteral("bis"), period);
    m_ok[0] = new QPushButton(QStringLiteral("OK"), period);
    m_ok[0]->setObjectName(QStringLiteral("OK_btn_0"));
    periodLayout->addWidget(m_von);
    periodLayout->addWidget(new QLabel(QStringLiteral("-"), period));
    periodLayout->addWidget(m_bis);
    periodLayout->addWidget(m_ok[0]);
    frameLayout->addWidget(period);

    auto* day = new QGroupBox(QStringLiteral("für Datum zwischen"), m_frame3);
    day->setObjectName(QStringLiteral("abfrageFrame_1"));
    auto* dayLayout = new QHBoxLayout(day);
    m_datum = field(QStringLiteral("datum_"), day);
    m_s1 = field(QStringLiteral("s1"), day);
    m_s2 = field(QStringLiteral("s2"), day);
    m_s1->setMaximumWidth(50);
    m_s2->setMaximumWidth(50);
    for (QLineEdit* date : {m_von, m_bis, m_datum})
        connect(date, &QLineEdit::textChanged, this, [date] { flagFutureDate(date); });
    m_ok[1] = new QPushButton(QStringLiteral("OK"), day);
    m_ok[1]->setObjectName(QStringLiteral("OK_btn_1"));
    dayLayout->addWidget(m_datum);
    dayLayout->addWidget(m_s1);
    dayLayout->addWidget(new QLabel(QStringLiteral("-"), day));
    dayLayout->addWidget(m_s2);
    dayLayout->addWidget(new QLabel(QStringLiteral("Uhr"), day));
    dayLayout->addWidget(m_ok[1]);
    frameLayout->addWidget(day);

    buildGroupingControls(frameLayout);
    m_headline = new HeadlinePanel(m_frame3);
    frameLayout->addWidget(m_headline);
    connect(m_headline, &HeadlinePanel::requested, this, &EvaluationWindow::runSummary);

    m_pfadKZ = field(QStringLiteral("pfadKZ"), m_frame3);
    m_pfadKZ->hide();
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

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(bar);
    const int stretches[3] = {3, 1, 3};
    for (int i = 0; i < 3; ++i) {
        m_panel[i] = new StatusPanel(bar);
        m_panel[i]->setObjectName(QStringLiteral("StatusBar_") + QString::number(i + 1));
        bar->addWidget(m_panel[i], stretches[i]);
    }

    for (int i = 0; i < 2; ++i)
        connect(m_ok[i], &QPushButton::clicked, this, [this, i] { runEvaluation(i); });
    for (QLineEdit* edit : {m_von, m_bis, m_datum, m_s1, m_s2}) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::returnPressed, this, [this] { m_ok[m_defaultButton]->click(); });
    }
    connect(m_tab, &QTabWidget::currentChanged, this, &EvaluationWindow::showTab);
    connect(m_abbrechen, &QPushButton::clicked, this, &EvaluationWindow::cancelEvaluation);
    connect(m_progressTimer, &QTimer::timeout, this, &EvaluationWindow::showProgress);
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

void EvaluationWindow::buildGroupingControls(QBoxLayout* layout)
{
    auto* box = new QGroupBox(QStringLiteral("Einteilung und Vergleich der Periode"), m_frame3);
    box->setObjectName(QStringLiteral("abfrageFrame_2"));
    auto* grid = new QGridLayout(box);
    m_einteilung = new QComboBox(box);
    m_einteilung->setObjectName(QStringLiteral("cmbEinteilung"));
    m_einteilung->addItems({QStringLiteral("Eingang und Tag"), QStringLiteral("Stunden"), QStringLiteral("Tage"),
                            QStringLiteral("Kalenderwochen"), QStringLiteral("Monate"),
                            QStringLiteral("Wochentage (Mittel)")});
    m_vergleich = new QComboBox(box);
    m_vergleich->setObjectName(QStringLiteral("cmbVergleich"));
    m_vergleich->addItems({QStringLiteral("kein Vergleich"), QStringLiteral("Vorjahr (gleiche Wochentage)"),
                           QStringLiteral("Vorperiode (gleiche Länge)")});
    m_jeTerminal = new QCheckBox(QStringLiteral("Eingänge je Terminal"), box);
    m_jeTerminal->setObjectName(QStringLiteral("chkJeTerminal"));
    m_bilanz = new QCheckBox(QStringLiteral("Bilanz (Eingänge minus Ausgänge)"), box);
    m_bilanz->setObjectName(QStringLiteral("chkBilanz"));
    m_ruhetage = new QCheckBox(QStringLiteral("Ruhetage ausblenden"), box);
    m_ruhetage->setObjectName(QStringLiteral("chkRuhetage"));
    grid->addWidget(new QLabel(QStringLiteral("Einteilung"), box), 0, 0);
    grid->addWidget(m_einteilung, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Vergleich"), box), 1, 0);
    grid->addWidget(m_vergleich, 1, 1);
    grid->addWidget(m_jeTerminal, 2, 0, 1, 2);
    grid->addWidget(m_bilanz, 3, 0, 1, 2);
    grid->addWidget(m_ruhetage, 4, 0, 1, 2);
    layout->addWidget(box);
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
    const EvaluationSettings::QueryFields fields = EvaluationSettings::readQueryFields();
    m_datum->setText(fields.datum);
    m_s1->setText(fields.s1);
    m_s2->setText(fields.s2);
    m_von->setText(fields.von);
    m_bis->setText(fields.bis);
    m_pfadKZ->setText(databaseFile());
    m_quelle->setSource(EvaluationSettings::source());
    if (!m_chart->setChartType(EvaluationSettings::chartType()))
        logStartError(noPropertyValue, noPropertyValueNumber);
    const auto checked = m_chartTypes->actions();
    for (QAction* type : checked)
        type->setChecked(type->data().toInt() == m_chart->chartType());
    m_mnuAutoDruck->setChecked(EvaluationSettings::autoDruck());
    m_log = EvaluationLog(EvaluationSettings::logging());
    restoreGroupingOptions();
}

void EvaluationWindow::restoreGroupingOptions()
{
    const EvaluationSettings::GroupingOptions options = EvaluationSettings::groupingOptions();
    const auto choose = [](QComboBox* box, int index) { box->setCurrentIndex(index < box->count() ? index : 0); };
    choose(m_einteilung, std::max(0, options.einteilung));
    choose(m_vergleich, std::max(0, options.vergleich));
    m_jeTerminal->setChecked(options.jeTerminal);
    m_bilanz->setChecked(options.bilanz);
    m_ruhetage->setChecked(options.ruhetage);
}

void EvaluationWindow::keepGroupingOptions()
{
    const auto store = [this] { EvaluationSettings::setGroupingOptions(groupingOptions()); };
    for (QComboBox* box : {m_einteilung, m_vergleich})
        connect(box, &QComboBox::currentIndexChanged, this, store);
    for (QCheckBox* box : {m_jeTerminal, m_bilanz, m_ruhetage})
        connect(box, &QCheckBox::toggled, this, store);
}

void EvaluationWindow::openDatabaseFile()
{
    const QString path = m_pfadKZ->text();
    {
        // A glance only: the window must not wait for another program's write.
        OpenedDatabase opened = openDatabase(path, m_connection, OpenMode::ReadOnly, startGlanceMs);
        if (opened.ok() || opened.busy)
            m_statistikTyp->addItem(QStringLiteral("Tallero Datenbank"));
        if (opened.busy)
            m_panel[2]->setText(QStringLiteral("Fehler: ") + opened.error);
        else if (!opened.ok() && FileExists(path))
            logStartError(opened.error, 0);
    }
    // The evaluations read on a connection of their own thread.
    closeDatabase(m_connection);
    m_run = new EvaluationRun(path, this);
    connect(m_run, &EvaluationRun::finished, this, &EvaluationWindow::showOutcome);
    connect(m_run, &EvaluationRun::databaseOpened, this, [this] {
        if (m_statistikTyp->count() == 0)
            m_statistikTyp->addItem(QStringLiteral("Tallero Datenbank"));
    });
    connect(m_run, &EvaluationRun::storesRead, this, &EvaluationWindow::showStores);
    connect(m_quelle, &SourceChooser::sourceChosen, this,
            [](const EvaluationSource& source) { EvaluationSettings::setSource(source); });
    connect(m_quelle, &SourceChooser::storesWanted, m_run, &EvaluationRun::listStores);
    if (m_quelle->source().isCentral())
        m_run->listStores();
}

void EvaluationWindow::showStores(const StoreList& list)
{
    m_quelle->setStores(list.stores);
    if (!list.error.isEmpty())
        m_panel[2]->setText(QStringLiteral("Fehler: ") + list.error);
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
    const QString von = m_von->text();
    const QString bis = m_bis->text();
    if (!matchesDatePattern(von) || !matchesDatePattern(bis)) {
        MessageBox::show(this, QStringLiteral("Fehlermeldung 01"), invalidInput);
        return;
    }
    EvaluationSettings::SetValues1(von, bis);
    const HourRange hours = EvaluationSettings::hourRestriction();
    m_panel[0]->setText(EvaluationQuery::periodHeading(von, bis, hours));
    m_chart->setCategoryTitle(QStringLiteral("Datum"));
    m_panel[1]->setText(m_quelle->source().caption());
    EvaluationJob job;
    if (EvaluationQuery::asksForGrouping(groupingOptions())) {
        const auto from = parseUserDate(von);
        const auto to = parseUserDate(bis);
        if (!from || !to) {
            showFailure(dateFailure(), QString(), false);
            return;
        }
        job.kind = EvaluationJob::Kind::Grouped;
        job.grouped = EvaluationQuery::groupedRequest(groupingOptions(), *from, *to, hours,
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
    const QString datum = m_datum->text();
    const QString s1 = m_s1->text();
    const QString s2 = m_s2->text();
    if (!matchesDatePattern(datum) || s1.isEmpty() || s2.isEmpty()) {
        MessageBox::show(this, QStringLiteral("Fehlermeldung 02"), invalidInput);
        return;
    }
    EvaluationSettings::SetValues2(datum, s1, s2);
    m_panel[0]->setText(EvaluationQuery::singleDayHeading(datum, s1, s2));
    m_chart->setCategoryTitle(QStringLiteral("Stunde"));
    m_panel[1]->setText(m_quelle->source().caption());
    const HourValue h1 = hourValue(s1);
    const HourValue h2 = hourValue(s2);
    const QString hourError = h1.error.isEmpty() ? h2.error : h1.error;
    if (!hourError.isEmpty()) {
        m_panel[2]->setText(QStringLiteral("Fehler: ") + hourError);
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
    const auto from = parseUserDate(m_von->text());
    const auto to = parseUserDate(m_bis->text());
    if (!matchesDatePattern(m_von->text()) || !matchesDatePattern(m_bis->text()) || !from || !to) {
        MessageBox::show(this, QStringLiteral("Fehlermeldung 01"), invalidInput);
        return;
    }
    EvaluationJob job;
    job.kind = EvaluationJob::Kind::Summary;
    job.grouped.from = *from;
    job.grouped.to = *to;
    job.source = m_quelle->source();
    m_run->start(job);
    showRunning(true);
}

void EvaluationWindow::startEvaluation(const EvaluationJob& job)
{
    if (!chartMode() && !tableMode())
        return;
    m_shown.setPeriodText(m_panel[0]->text());
    EvaluationJob wanted = job;
    wanted.output = chartMode() ? EvaluationJob::Output::Chart : EvaluationJob::Output::Table;
    wanted.source = m_quelle->source();
    wanted.completeness = EvaluationSettings::completenessRule();
    m_run->start(wanted);
    showRunning(true);
}

void EvaluationWindow::cancelEvaluation()
{
    m_run->cancel();
    showRunning(false);
    m_panel[2]->setText(QStringLiteral("Auswertung abgebrochen."));
}

void EvaluationWindow::showRunning(bool running)
{
    // Busy until the reading knows how far it has to go.
    m_progress->setRange(0, 0);
    m_progress->setVisible(running);
    m_abbrechen->setVisible(running);
    if (running)
        m_progressTimer->start();
    else
        m_progressTimer->stop();
}

void EvaluationWindow::showProgress()
{
    const int progress = m_run->progress();
    if (progress <= 0)
        return;
    m_progress->setRange(0, 1000);
    m_progress->setValue(progress);
}

void EvaluationWindow::showOutcome(const EvaluationOutcome& outcome)
{
    showRunning(false);
    if (outcome.job.kind == EvaluationJob::Kind::Summary) {
        if (outcome.summary.failure)
            m_headline->showFailure(outcome.summary.failure->description);
        else
            m_headline->showSummary(outcome.summary.summary);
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
    m_panel[2]->setText(QStringLiteral("Fehler: ") + error);
    m_log.write(QStringLiteral("statistik.formatFlex(1,") + QString::number(layout) + QLatin1Char(')') + error);
}

EvaluationSettings::GroupingOptions EvaluationWindow::groupingOptions() const
{
    return {m_einteilung->currentIndex(), m_vergleich->currentIndex(), m_jeTerminal->isChecked(), m_bilanz->isChecked(),
            m_ruhetage->isChecked()};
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
    m_panel[0]->setText(result.table.title);
    m_panel[2]->setText(totalsText(m_shown.totals()));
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
        return matrixSheet(m_panel[0]->text(), m_chart->categoryTitle(), m_shown.chartMatrix());
    if (!m_flex->isHidden())
        return shownListSheet(m_panel[0]->text(), m_flex->model().headers(), m_flex->model().rows());
    return std::nullopt;
}

void EvaluationWindow::exportShown(bool xlsx)
{
    const std::optional<ExportSheet> sheet = shownSheet();
    if (!sheet) {
        m_panel[0]->setText(QStringLiteral("Export angehalten: Nichts zu exportieren !"));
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
        m_panel[2]->setText(QStringLiteral("Fehler: ") + error);
        m_log.write(QStringLiteral("statistik.Export: ") + error);
        return;
    }
    m_panel[2]->setText(QStringLiteral("Exportiert nach ") + QDir::toNativeSeparators(path));
}

void EvaluationWindow::showFailure(const Failure& failure, const QString& logPrefix, bool withNumber)
{
    // Nothing of a failed evaluation is shown, not even what came before the failure.
    m_chart->hide();
    m_flex->hide();
    if (failure.dateRejected) {
        m_panel[2]->setText(QStringLiteral("Fehler: ") + failure.description);
        return;
    }
    QString text = QStringLiteral("Fehler: ") + failure.description;
    if (withNumber && !failure.number.isEmpty())
        text += QLatin1Char(' ') + failure.number;
    m_panel[2]->setText(text);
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
    m_panel[0]->setText(QString::number(m_flex->rows() - 1) + QStringLiteral(" Einträge gefunden."));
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
        m_s1->setText(QStringLiteral("0"));
        m_s2->setText(QStringLiteral("23"));
        m_datum->setText(shortDate(*result.onlyDay));
        runEvaluation(1);
        return;
    }
    if (result.matrix.rowCount() == 0) {
        showEmpty();
        return;
    }
    m_shown.showChart(result.matrix);
    m_panel[2]->setText(totalsText(m_shown.totals()));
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
    m_frame3->setVisible(!results);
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
        m_panel[0]->setText(QStringLiteral("Druckvorgang angehalten: Nichts zum drucken !"));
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
    printout.text = PrintJob::chartPrintText(m_panel[1]->text(), GetLocalIP(), m_panel[0]->text(),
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
    m_panel[0]->setText(error);
    return false;
}

bool EvaluationWindow::printTable(QPrinter& printer)
{
    QString header = PrintJob::gridHeaderLine(m_panel[1]->text(), GetLocalIP(), m_panel[0]->text());
    if (!m_shown.incompleteNote().isEmpty())
        header += QStringLiteral("  ") + m_shown.incompleteNote();
    const QString error = PrintGrid(printer, *m_flex, PageMargins{10, 20, 10, 10}, header, m_shown.periodText());
    if (error.isEmpty())
        return true;
    m_panel[0]->setText(QStringLiteral("Fehler: ") + error);
    m_log.write(QStringLiteral("statistik.PrintGrid: ") + error);
    return false;
}

void EvaluationWindow::openDateWindow(int target)
{
    if (!m_datumW) {
        m_datumW = new DayPicker(this);
        m_datumW->resize(320, 240);
        connect(m_datumW, &DayPicker::dateChosen, this, [this](int chosenFor, const QString& text) {
            QLineEdit* fields[] = {m_von, m_bis, m_datum};
            fields[chosenFor]->setText(text);
        });
    }
    m_datumW->move(frameGeometry().left() + FlexGrid::twipsToPixels(dateWindowOffsetTwips), frameGeometry().top());
    m_datumW->show();
    m_datumW->raise();
    m_datumW->setTextbox(target);
}

void EvaluationWindow::openSettings()
{
    if (!m_einstellungen) {
        m_einstellungen = new EvaluationSettingsDialog(this);
        connect(m_einstellungen, &EvaluationSettingsDialog::pathStored, m_pfadKZ, &QLineEdit::setText);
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

void EvaluationWindow::setDefaultButton(int index)
{
    m_defaultButton = index;
    m_ok[index]->setDefault(true);
    m_ok[1 - index]->setDefault(false);
}

bool EvaluationWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool periodField = watched == m_von || watched == m_bis;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn)
        setDefaultButton(periodField ? 0 : 1);
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_von)
            openDateWindow(DayPicker::Von);
        else if (watched == m_bis)
            openDateWindow(DayPicker::Bis);
        else if (watched == m_datum)
            openDateWindow(DayPicker::Datum);
    }
    return QMainWindow::eventFilter(watched, event);
}

void EvaluationWindow::closeEvent(QCloseEvent* event)
{
    EvaluationSettings::write(QStringLiteral("Druckparameter"), QStringLiteral("param0"), QString());
    if (m_flex->cols() > 0 && !m_shown.grouped())
        EvaluationSettings::write(QStringLiteral("Druckparameter"), QStringLiteral("param1"),
                                  ResultGrid::widthsText(*m_flex));
    if (m_datumW)
        m_datumW->close();
    if (m_einstellungen)
        m_einstellungen->close();
    event->accept();
}
