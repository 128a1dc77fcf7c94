/*
 * Runs the station's main window: it loads the settings, opens the database, creates one window
 * per terminal and offers the tools through its menus. startUp() has to succeed before the event
 * loop starts, since the terminals are created there. Changes of a terminal's day totals lead to
 * displayEtagenStatistik(), which recomputes the floor totals from the terminal windows. Requests
 * for synchronisation go to m_formSynchronize, whose finished() signal lets the terminal concerned
 * poll again. m_devices holds the terminal windows by index, and an empty slot means there is
 * none.
 */
#include "formMain.h"

#include "FloorCounting.h"
#include "app/Help.h"
#include "app/MessageBox.h"
#include "app/ProgramDir.h"
#include "app/Twips.h"
#include "db/Database.h"
#include "formDeviceEinstellungen.h"
#include "formEtage.h"
#include "formOptions.h"
#include "formResetZeit.h"
#include "formSabotageOptions.h"
#include "formSabotageView.h"
#include "formStatus.h"
#include "formZaehlerDisplay.h"
#include "ini/Ini.h"
#include "log/Logs.h"
#include "maintenance/formConvert.h"
#include "maintenance/formCopyDB.h"
#include "maintenance/formLoeschen.h"
#include "maintenance/formMergeStat.h"
#include "maintenance/formStatistik.h"
#include "offline/formOffline.h"
#include "offline/formSynchronize.h"
#include "settings/Settings.h"
#include "terminal/formDevice.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProcess>

namespace {

const QString programTitle = QStringLiteral("Tallero Terminal-Steuerung");
constexpr int deviceTopTwips = 20;
// Below the terminal windows where they are taller than this.
constexpr int floorDisplayTopTwips = 3600;

QSqlDatabase conn()
{
    // The false keeps Qt from opening the connection as a side effect; startUp() is the place that
    // opens it.
    return QSqlDatabase::database(stationConnectionName, false);
}

} // namespace

formMain::formMain(QWidget* parent)
    : QMainWindow(parent), m_mdi(new QMdiArea(this)), m_formSynchronize(new formSynchronize(this))
{
    connect(m_formSynchronize, &formSynchronize::finished, this, &formMain::resumePolling);
    setObjectName(QStringLiteral("formMain"));
    setWindowTitle(programTitle +
                   QStringLiteral(" Version %1.%2").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR));
    MessageBox::setProgramTitle(programTitle);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdi);
    createMenus();
    resize(1100, 720);
}

void formMain::createMenus()
{
    const auto menu = [](QMenu* parent, const char* name, const QString& caption) {
        QMenu* sub = parent->addMenu(caption);
        sub->setObjectName(QLatin1String(name));
        sub->menuAction()->setObjectName(QLatin1String(name));
        return sub;
    };
    // Passing nullptr as the handler creates an entry that is connected to nothing; the check at
    // compile time keeps connect() from being instantiated for it.
    const auto entry = [this](QMenu* parent, const char* name, const QString& caption, auto handler) {
        QAction* action = parent->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if constexpr (!std::is_same_v<decltype(handler), std::nullptr_t>)
            connect(action, &QAction::triggered, this, handler);
        return action;
    };
    const auto separator = [](QMenu* parent, const char* name) {
        parent->addSeparator()->setObjectName(QLatin1String(name));
    };

    QMenu* einstellungen = menuBar()->addMenu(QStringLiteral("&Einstellungen"));
    einstellungen->setObjectName(QStringLiteral("mnueinstellungen"));
    QMenu* optionen = menu(einstellungen, "mnuopt", QStringLiteral("Optionen"));
    entry(optionen, "mnuoptionen", QStringLiteral("&Allgemeine Optionen"), &formMain::showOptions);
    entry(optionen, "mnuetage", QStringLiteral("&Etagenzählung Optionen"), [this] {
        // showTool() creates the window only if there is none, so m_formEtage is set when it is
        // moved to the top left.
        showTool(m_formEtage, [] { return new formEtage; });
        m_formEtage->move(0, 0);
    });
    entry(optionen, "mnuReset", QStringLiteral("&Zählperiode festlegen"),
          [this] { showTool(m_formResetZeit, [] { return new formResetZeit; }); });
    QMenu* statistik = menu(einstellungen, "mnustat", QStringLiteral("Statistik"));
    entry(statistik, "mnuein", QStringLiteral("Statistik &einsehen"), &formMain::startStatistik);
    entry(statistik, "mnuclear", QStringLiteral("Statistik &löschen"), &formMain::showDelete);
    separator(statistik, "mnutrenn2");
    entry(statistik, "mnuDbKopieren", QStringLiteral("&Datensätze kopieren"),
          [this] { showTool(m_formCopyDB, [] { return new formCopyDB; }); });
    entry(statistik, "mnumerge", QStringLiteral("&Statistik Datenbanken zusammenfügen"),
          [this] { showTool(m_formMergeStat, [] { return new formMergeStat; }); });
    separator(einstellungen, "mnutrenn1");
    QMenu* sabotage = menu(einstellungen, "mnusab", QStringLiteral("Sabotage Funktionen"));
    entry(sabotage, "mnusab2", QStringLiteral("Sabotage Optionen"),
          [this] { showTool(m_formSabotageOptions, [] { return new formSabotageOptions; }); });
    entry(sabotage, "mnusabtab", QStringLiteral("Sabotage Tabelle anzeigen"),
          [this] { showTool(m_formSabotageView, [] { return new formSabotageView; }); });

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("mnutools"));
    // The terminals are disconnected before the export window opens, as they are before the
    // deletion, offline log and built-in statistics windows.
    entry(tools, "mnuconv", QStringLiteral("&Datenbank nach txt konvertieren "), [this] {
        disconnectAll();
        showTool(m_formConvert, [] { return new formConvert(formConvert::Zweck::Export); });
    });
    entry(tools, "mnubsp", QStringLiteral("&Beispiel Eintrag in DB vornehmen (TEST)"), &formMain::testEntry);
    entry(tools, "mnustatus", QStringLiteral("&Statusfenster"),
          [this] { showTool(m_formStatus, [this] { return new formStatus(this); }); });
    separator(tools, "mnutrenn5");
    QMenu* offline = menu(tools, "mnuoff", QStringLiteral("Offline Funktionen"));
    entry(offline, "mnusynch", QStringLiteral("Synchronisations- Uhrzeit festlegen"), [this] {
        disconnectAll();
        showOptions();
    });
    QMenu* abgleich = menu(offline, "mnuabglich", QStringLiteral("Datenbanken synchronisieren (offline <-> intern)"));
    entry(abgleich, "mnuk1", QStringLiteral("Tallero Nr. 1"), nullptr);
    entry(abgleich, "mnuk2", QStringLiteral("Tallero Nr. 2"), nullptr);
    entry(offline, "mnuoffline", QStringLiteral("Offline Datenbank verwalten"), [this] {
        // Editing a log while it is being booked could bring its lines back for a second booking.
        if (m_formSynchronize->isRunning()) {
            MessageBox::information(this, QStringLiteral("Die Synchronisation mit einem Terminal läuft gerade. "
                                                         "Bitte versuchen Sie es gleich noch einmal."));
            return;
        }
        disconnectAll();
        showTool(m_formOffline, [] { return new formOffline; });
    });

    QAction* info = menuBar()->addAction(QStringLiteral("&?"));
    info->setObjectName(QStringLiteral("mnuinfo"));
    connect(info, &QAction::triggered, this, &formMain::aboutBox);
}

// Keeps at most one window per tool. The guarded pointer turns null when the closed window has
// been deleted, so the next call creates a new one; otherwise the existing one is brought to the
// front.
void formMain::showTool(QPointer<QWidget>& window, const std::function<QWidget*()>& create)
{
    if (!window) {
        window = create();
        // Owned by the main window, so they close with it.
        window->setParent(this, window->windowFlags() | Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// The terminal windows go first, while the station connection is still open.
formMain::~formMain()
{
    delDevices();
    if (m_databaseOpen)
        closeDatabase(stationConnectionName);
}

// The order matters: settings are loaded first because the later steps read them, and the
// statistics table is upgraded before any terminal window is created. Returns false if the
// database cannot be opened, and the program then ends.
bool formMain::startUp()
{
    ModVars& vars = modVars();
    LoadSettings(vars, settingsFile());
    OpenedDatabase opened = openDatabase(databaseFile(), stationConnectionName, OpenMode::ReadWrite);
    if (!opened.ok()) {
        MessageBox::show(this, programTitle, opened.error + QStringLiteral("\rDas Programm wird beendet."),
                         QMessageBox::Ok, QMessageBox::Critical);
        // m_databaseOpen is still false here, so the destructor would not close this connection.
        closeDatabase(stationConnectionName);
        return false;
    }
    m_databaseOpen = true;
    if (opened.createdNew)
        writeErrorLog(QStringLiteral("Datenbank ") + databaseFile() +
                      QStringLiteral(" fehlte und wurde leer angelegt."));
    upgradeStatistikTable(opened.db);
    reportBoundedSettings();
    initializeDevices();
    // The sabotage table is created before the program start is entered in it. With the sabotage
    // function switched off, neither happens, and closeEvent() records no program end either.
    if (vars.sabotageAktiv) {
        createNewSabotageTable(opened.db);
        insertProgramEvent(opened.db, Grund::programmstart, QStringLiteral(" Private Sub Form_Load "));
    }
    return true;
}

void formMain::reportBoundedSettings()
{
    const ModVars& vars = modVars();
    // Tells the user about terminals that are configured but not used, instead of leaving them out
    // silently.
    if (vars.anzahlKonfiguriert > maxTerminals) {
        MessageBox::information(this, QStringLiteral("In den Einstellungen sind %1 Terminals eingetragen; "
                                                     "es werden nur die ersten %2 verwendet.")
                                          .arg(vars.anzahlKonfiguriert)
                                          .arg(maxTerminals));
    }
}

void formMain::initializeDevices()
{
    for (int i = 0; i < modVars().Anzahl; ++i)
        initDevice(i);
    // The floor display comes after the terminals because its position depends on how far down
    // they reach. The totals follow last, since displayEtagenStatistik() does nothing while there
    // is no display.
    if (modVars().EtagenZaehlungAktiv)
        showFloorDisplay();
    displayEtagenStatistik();
}

void formMain::showOptions()
{
    showTool(m_formOptions, [this] { return new formOptions(*this); });
}

void formMain::showTerminalSettings(int terminalIndex)
{
    // The connection is made only when the dialog is created; making it at each call would run
    // connectToDevice() several times for one cancellation of a dialog that stayed open.
    showTool(m_formDeviceEinstellungen, [this] {
        auto* dialog = new formDeviceEinstellungen;
        connect(dialog, &formDeviceEinstellungen::cancelled, this, &formMain::connectToDevice);
        return dialog;
    });
    // The cast holds because the lambda above puts nothing but this dialog type into the pointer.
    // initializeForm() runs on every call, so a dialog that is already open switches to the
    // requested terminal.
    static_cast<formDeviceEinstellungen*>(m_formDeviceEinstellungen.data())->initializeForm(terminalIndex);
    m_formDeviceEinstellungen->move(0, 0);
}

// The synchronisation knows a terminal only by its address, so the index is searched for here. If
// several terminals share the address, all of them resume; if the address has been changed
// meanwhile, none does.
void formMain::resumePolling(const QString& address)
{
    for (int i = 0; i < maxTerminals; ++i) {
        if (m_devices[i] && modVars().Adresse[i] == address)
            m_devices[i]->resumePolling();
    }
}

void formMain::showFloorDisplay()
{
    if (!m_floorDisplay) {
        // The number of floors is handed over once, at creation; later calls reuse the same
        // display and only size, place and show it again.
        m_floorDisplay = new formZaehlerDisplay(modVars().anzahlEtagen);
        m_mdi->addSubWindow(m_floorDisplay, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowMinimizeButtonHint);
    }
    // addSubWindow() wraps the display in a subwindow that becomes its parent, so the frame is
    // what has to be sized and moved.
    QWidget* frame = m_floorDisplay->parentWidget();
    frame->adjustSize();
    frame->move(0, std::max(twipsToPixels(floorDisplayTopTwips), lowestTerminalBottom()));
    frame->show();
}

int formMain::lowestTerminalBottom() const
{
    int bottom = 0;
    for (const formDevice* device : m_devices) {
        // QRect::bottom() is the last row inside the rectangle: a frame at y = 1 with height 300
        // has bottom 300, and the first free row is 301. Without terminals the result stays 0.
        if (device)
            bottom = std::max(bottom, device->parentWidget()->geometry().bottom() + 1);
    }
    return bottom;
}

void formMain::displayEtagenStatistik()
{
    if (!m_floorDisplay)
        return;
    m_floorDisplay->showTotals(floorTotals(modVars(), [this](int terminal, int input) {
        // A terminal without a window counts as 0, so floors assigned to it can still be added up.
        return m_devices[terminal] ? m_devices[terminal]->getAnzahl(input) : 0;
    }));
}

// A separate statistics program in the program directory takes precedence and is started on its
// own, with the terminals left connected. Only when it is not there are they disconnected and the
// built-in window shown.
void formMain::startStatistik()
{
    const QString program = programExecutable(QStringLiteral("statistik"));
    if (FileExists(program)) {
        QProcess::startDetached(program, {}, programDir());
        return;
    }
    disconnectAll();
    showTool(m_formStatistik, [] { return new formStatistik; });
}

void formMain::showDelete()
{
    disconnectAll();
    showTool(m_formLoeschen, [this] {
        auto* dialog = new formLoeschen;
        // The deletion window was opened with the terminals disconnected; this signal is its way
        // to have them connected again.
        connect(dialog, &formLoeschen::connectAllRequested, this, &formMain::connectAll);
        // After deleting a range of days the station ends; it records its end like any other.
        connect(dialog, &formLoeschen::programEndRequested, this, &QWidget::close, Qt::QueuedConnection);
        return dialog;
    });
}

// Needs a second terminal, index 1, and does nothing without one. The entry is saved under the
// name of that terminal's first input.
void formMain::testEntry()
{
    formDevice* second = m_devices[1];
    if (!second)
        return;
    second->blinken(0, 1);
    second->SaveStat(modVars().eingangName[1][0]);
    second->showStatusText(1, 0);
}

void formMain::aboutBox()
{
    MessageBox::information(
        this,
        QStringLiteral("Tallero Programmversion: %1.%2\r\r").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR) +
            QStringLiteral("Tallero Kundenzählung – Entwicklung und Vertrieb: Tallero-Team\r"
                           "https://tallero.example"));
}

// Creates the window of terminal i and stores it in m_devices first, so that anything triggered
// during its setup already finds it there. The slot must be empty, because a window stored earlier
// would be overwritten and not deleted.
void formMain::initDevice(int i)
{
    auto* device = new formDevice;
    m_devices[i] = device;
    QMdiSubWindow* window = m_mdi->addSubWindow(device, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                            Qt::WindowMinimizeButtonHint);
    window->setObjectName(QStringLiteral("Tallero_%1").arg(i + 1));
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The signals are connected before initializeTerminal(), so that none sent during the
    // initialisation is lost.
    connect(device, &formDevice::dayTotalsChanged, this, &formMain::displayEtagenStatistik);
    connect(device, &formDevice::optionsRequested, this, &formMain::showTerminalSettings);
    connect(device, &formDevice::synchronizationRequested, m_formSynchronize, &formSynchronize::connect_ip);
    window->setWindowTitle(QStringLiteral("Tallero %1").arg(i + 1));
    device->initializeTerminal(i);
    window->adjustSize();
    // The windows stand side by side from left to right: with a width of 300 and an offset of 1
    // pixel they begin at 1, 301 and 601. This leaves no overlap as long as they are equally wide.
    window->move(i * window->width() + twipsToPixels(20), twipsToPixels(deviceTopTwips));
    window->show();
}

void formMain::delDevice(int i)
{
    if (!m_devices[i])
        return;
    QWidget* window = m_devices[i]->parentWidget();
    // The slot is cleared before the deletion, so code running meanwhile, such as
    // displayEtagenStatistik(), does not reach a half-destroyed window. Deleting the frame deletes
    // the terminal window inside it.
    m_devices[i] = nullptr;
    delete window;
}

void formMain::delDevices()
{
    for (int i = 0; i < maxTerminals; ++i)
        delDevice(i);
}

// Sets the terminal up again in its existing window; an index without a window is ignored.
void formMain::connectToDevice(int i)
{
    if (m_devices[i])
        m_devices[i]->initializeTerminal(i);
}

void formMain::disconnectAll()
{
    for (formDevice* device : m_devices) {
        if (device)
            device->DisconnectIP();
    }
}

void formMain::connectAll()
{
    for (formDevice* device : m_devices) {
        if (device)
            device->ConnectIP();
    }
}

void formMain::closeEvent(QCloseEvent* event)
{
    // The program end is recorded here because the connection is still open; the destructor closes
    // it later. If startUp() failed, there is no database to write to.
    if (m_databaseOpen && modVars().sabotageAktiv) {
        QSqlDatabase db = conn();
        insertProgramEvent(db, Grund::programmende, QStringLiteral(" Private Sub Form_Unload "));
    }
    event->accept();
}
