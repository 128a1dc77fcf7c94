/*
 * Runs the station in one of two modes, depending on who holds the counter lock. The holder opens
 * the CountingStation, creates a TerminalWindow per link and starts a status server; otherwise the
 * window shows what a StatusClient reports, and countHere() switches to counting once the lock can
 * be taken. startUp() has to follow construction, as it loads the settings and picks the mode.
 * Links are created before the terminal windows that refer to them and removed after them. Menu
 * entries open their tool windows through showTool(), some after disconnecting the terminals.
 */
#include "station/MainWindow.h"

#include "core/alerts/StationAlerts.h"
#include "core/counting/CounterLock.h"
#include "core/counting/CountingStation.h"
#include "core/service/StatusClient.h"
#include "core/service/StatusServer.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "core/support/Logs.h"
#include "core/support/ProgramDir.h"
#include "core/support/TextChecks.h"
#include "station/AlertDialog.h"
#include "station/AuditWindow.h"
#include "station/CentralDialog.h"
#include "station/CopyDaysWindow.h"
#include "station/CountingPeriodDialog.h"
#include "station/DeleteDialog.h"
#include "station/FloorDialog.h"
#include "station/FloorDisplay.h"
#include "station/MergeWindow.h"
#include "station/OfflineWindow.h"
#include "station/OptionsDialog.h"
#include "station/PasswordDialog.h"
#include "station/PasswordPrompt.h"
#include "station/SabotageLogWindow.h"
#include "station/SabotageOptionsDialog.h"
#include "station/ServiceAlarmBar.h"
#include "station/ServiceViewWindow.h"
#include "station/StatisticsWindow.h"
#include "station/StatusWindow.h"
#include "station/SynchronizeWindow.h"
#include "station/TerminalSettingsDialog.h"
#include "station/TerminalWindow.h"
#include "station/WindowMenu.h"
#include "station/Workspace.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString programTitle = QStringLiteral("Tallero Terminal-Steuerung");
constexpr int deviceTopTwips = 20;
// Below the terminal windows where they are taller than this.
constexpr int floorDisplayTopTwips = 3600;
// How often the lock is looked at while the service cannot be reached.
constexpr int counterProbeMs = 2000;
// Appended by enterViewingMode() and cut off again by leaveViewingMode(), so both must use this
// same text.
const QString viewOnlySuffix = QStringLiteral(" – nur Ansicht");

// Entries that would disconnect or count at the terminals; in viewing mode they only say who counts.
bool actsOnTerminals(const char* name)
{
    // Compared with the object names given in createMenus(), so renaming an entry there means
    // renaming it here too.
    for (const char* entry : {"mnuconv", "mnubsp", "mnusynch", "mnuoffline", "mnuclear", "mnuZaehlpruefung"}) {
        if (qstrcmp(entry, name) == 0)
            return true;
    }
    return false;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), m_settings(std::make_unique<StationSettings>(settingsFile())),
      m_station(std::make_unique<CountingStation>(*m_settings)), m_lock(std::make_unique<CounterLock>()),
      m_alarmBar(new ServiceAlarmBar), m_counterProbe(new QTimer(this)), m_mdi(new Workspace),
      m_synchronizeWindow(new SynchronizeWindow(m_station->synchronizer(), this))
{
    // Both connections stay in place when the mode changes; displayEtagenStatistik() and
    // settingsChanged() ask for the mode themselves.
    connect(m_station.get(), &CountingStation::dayTotalsChanged, this, &MainWindow::displayEtagenStatistik);
    connect(m_settings.get(), &StationSettings::changed, this,
            [this](StationSettings::Parts parts) { settingsChanged(int(parts)); });
    setObjectName(QStringLiteral("formMain"));
    setWindowTitle(programTitle +
                   QStringLiteral(" Version %1.%2").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR));
    MessageBox::setProgramTitle(programTitle);
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The alarm bar and the workspace were made without a parent; the layout and
    // setCentralWidget() bring them into this window's ownership. The stretch of 1 gives the spare
    // height to the workspace.
    layout->addWidget(m_alarmBar);
    layout->addWidget(m_mdi, 1);
    setCentralWidget(central);
    m_counterProbe->setInterval(counterProbeMs);
    connect(m_counterProbe, &QTimer::timeout, this, &MainWindow::offerCountingHere);
    connect(m_alarmBar, &ServiceAlarmBar::countHereRequested, this, &MainWindow::countHere);
    createMenus();
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    resize(1100, 720);
}

void MainWindow::createMenus()
{
    const auto menu = [](QMenu* parent, const char* name, const QString& caption) {
        QMenu* sub = parent->addMenu(caption);
        sub->setObjectName(QLatin1String(name));
        sub->menuAction()->setObjectName(QLatin1String(name));
        return sub;
    };
    // Accepts a member function, a callable or nullptr. With nullptr the entry is created without
    // a reaction, as for mnuk1 and mnuk2.
    const auto entry = [this](QMenu* parent, const char* name, const QString& caption, auto handler) {
        QAction* action = parent->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if constexpr (!std::is_same_v<decltype(handler), std::nullptr_t>) {
            // The handler is captured by value, since entry() has long returned when the user
            // clicks.
            const auto run = [this, handler] {
                if constexpr (std::is_member_function_pointer_v<decltype(handler)>)
                    (this->*handler)();
                else
                    handler();
            };
            // The name is checked once, here, but isViewing() is asked at every click, because
            // countHere() can end viewing mode while the menu stays.
            if (actsOnTerminals(name))
                connect(action, &QAction::triggered, this, [this, run] { isViewing() ? showServiceCounts() : run(); });
            else
                connect(action, &QAction::triggered, this, run);
        }
        return action;
    };
    const auto separator = [](QMenu* parent, const char* name) {
        parent->addSeparator()->setObjectName(QLatin1String(name));
    };

    QMenu* einstellungen = menuBar()->addMenu(QStringLiteral("&Einstellungen"));
    einstellungen->setObjectName(QStringLiteral("mnueinstellungen"));
    QMenu* optionen = menu(einstellungen, "mnuopt", QStringLiteral("Optionen"));
    entry(optionen, "mnuoptionen", QStringLiteral("&Allgemeine Optionen"), &MainWindow::showOptions);
    entry(optionen, "mnuetage", QStringLiteral("&Etagenzählung Optionen"), [this] {
        // The dialog only reports a corrected occupancy; this connection takes it to the station.
        // It is made once per dialog, since showTool() calls the lambda just when it needs a new
        // window.
        showTool(m_floorDialog, [this] {
            auto* dialog = new FloorDialog(*m_settings);
            connect(dialog, &FloorDialog::occupancyCorrected, m_station.get(), &CountingStation::correctOccupancy);
            return dialog;
        });
        m_floorDialog->move(0, 0);
    });
    entry(optionen, "mnuReset", QStringLiteral("&Zählperiode festlegen"),
          [this] { showTool(m_countingPeriodDialog, [this] { return new CountingPeriodDialog(*m_settings); }); });
    entry(optionen, "mnuzentrale", QStringLiteral("&Zentrale"),
          [this] { showTool(m_centralDialog, [this] { return new CentralDialog(m_station->centralUpload()); }); });
    entry(optionen, "mnubenachrichtigung", QStringLiteral("&Benachrichtigung"),
          [this] { showTool(m_alertDialog, [this] { return new AlertDialog(m_station->alerts()); }); });
    QMenu* statistik = menu(einstellungen, "mnustat", QStringLiteral("Statistik"));
    entry(statistik, "mnuein", QStringLiteral("Statistik &einsehen"), &MainWindow::startStatistik);
    entry(statistik, "mnuclear", QStringLiteral("Statistik &löschen"), &MainWindow::showDelete);
    separator(statistik, "mnutrenn2");
    entry(statistik, "mnuDbKopieren", QStringLiteral("&Datensätze kopieren"),
          [this] { showTool(m_copyDaysWindow, [] { return new CopyDaysWindow; }); });
    entry(statistik, "mnumerge", QStringLiteral("&Statistik Datenbanken zusammenfügen"),
          [this] { showTool(m_mergeWindow, [] { return new MergeWindow; }); });
    separator(statistik, "mnutrenn6");
    entry(statistik, "mnuZaehlpruefung", QStringLiteral("&Zählprüfung"),
          [this] { showTool(m_auditWindow, [this] { return new AuditWindow(*m_station); }); });
    entry(einstellungen, "mnupasswort", QStringLiteral("&Passwörter ändern"),
          [this] { showTool(m_passwordDialog, [] { return new PasswordDialog; }); });
    separator(einstellungen, "mnutrenn1");
    QMenu* sabotage = menu(einstellungen, "mnusab", QStringLiteral("Sabotage Funktionen"));
    entry(sabotage, "mnusab2", QStringLiteral("Sabotage Optionen"),
          [this] { showTool(m_sabotageOptionsDialog, [this] { return new SabotageOptionsDialog(*m_settings); }); });
    entry(sabotage, "mnusabtab", QStringLiteral("Sabotage Tabelle anzeigen"),
          [this] { showTool(m_sabotageLogWindow, [] { return new SabotageLogWindow; }); });

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("mnutools"));
    entry(tools, "mnuconv", QStringLiteral("&Datenbank nach txt konvertieren "), [this] {
        disconnectAll();
        showTool(m_passwordPrompt, [] { return new PasswordPrompt(PasswordPrompt::Zweck::Export); });
    });
    entry(tools, "mnubsp", QStringLiteral("&Beispiel Eintrag in DB vornehmen (TEST)"), &MainWindow::testEntry);
    entry(tools, "mnustatus", QStringLiteral("&Statusfenster"),
          [this] { showTool(m_statusWindow, [this] { return new StatusWindow(this, &m_station->centralUpload()); }); });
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
        if (m_synchronizeWindow->isRunning()) {
            MessageBox::information(this, QStringLiteral("Die Synchronisation mit einem Terminal läuft gerade. "
                                                         "Bitte versuchen Sie es gleich noch einmal."));
            return;
        }
        // Comes after the check above, so a refused click leaves the terminals connected.
        disconnectAll();
        showTool(m_offlineWindow, [this] { return new OfflineWindow(*m_settings, m_station->synchronizer()); });
    });

    menuBar()->addMenu(new WindowMenu(
        *m_mdi, [this](const QMdiSubWindow* window) { return windowEntry(window); }, this));

    QAction* info = menuBar()->addAction(QStringLiteral("&?"));
    info->setObjectName(QStringLiteral("mnuinfo"));
    connect(info, &QAction::triggered, this, &MainWindow::aboutBox);
}

// Keeps at most one window per pointer. WA_DeleteOnClose destroys the window on closing and the
// QPointer then reads null, so the next call builds a new one; while it is open, the same one is
// brought to the front.
void MainWindow::showTool(QPointer<QWidget>& window, const std::function<QWidget*()>& create)
{
    if (!window) {
        // The windows are created without a parent. Passing Qt::Window to setParent() keeps them
        // separate windows; without it they would be embedded in this one.
        window = create();
        // Owned by the main window, so they close with it.
        window->setParent(this, window->windowFlags() | Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Needed for a new window too, since setParent() leaves a widget hidden.
    window->show();
    window->raise();
    window->activateWindow();
}

// The terminal windows refer to links of m_station. Left to the base class destructor, they would
// be destroyed after the members and so after the station, which is why they are removed here.
MainWindow::~MainWindow()
{
    delDevices();
}

// Returns false, after telling the user, when the program cannot run. If the lock is free,
// counting starts; if another program holds it, the window goes to viewing mode, which also counts
// as success; if the lock fails for another reason, startup ends.
bool MainWindow::startUp()
{
    // Both modes read the settings, for instance whether floors are enabled, so they are loaded
    // before the lock is tried.
    m_settings->load();
    if (!m_lock->acquire()) {
        if (!m_lock->heldElsewhere()) {
            MessageBox::show(this, programTitle, m_lock->failureText() + QStringLiteral("\rDas Programm wird beendet."),
                             QMessageBox::Ok, QMessageBox::Critical);
            return false;
        }
        enterViewingMode(m_lock->holderProgram());
        return true;
    }
    return startCounting();
}

// Needs the lock to be held; startUp() and countHere() both take it first. If the station cannot
// be opened, no links, windows or server have been set up for counting, and false tells the caller
// to end.
bool MainWindow::startCounting()
{
    if (const auto error = m_station->open()) {
        MessageBox::show(this, programTitle, *error + QStringLiteral("\rDas Programm wird beendet."), QMessageBox::Ok,
                         QMessageBox::Critical);
        return false;
    }
    // Counting starts first; the notice must not hold it up waiting for a click.
    initializeDevices();
    reportBoundedSettings();
    startStatusServer();
    return true;
}

void MainWindow::startStatusServer()
{
    // The API is an extra: without it the station still counts.
    m_statusServer = std::make_unique<StatusServer>(*m_station, loadServiceSettings(settingsFile()));
    // A server that fails to start is logged and dropped, and startCounting() still reports
    // success.
    if (const auto problem = m_statusServer->start()) {
        writeErrorLog(*problem);
        m_statusServer.reset();
    }
}

// Turns the window into a display for the program named by holder, which may be empty. The station
// is not opened and no terminal windows are created.
void MainWindow::enterViewingMode(const QString& holder)
{
    m_statusClient = new StatusClient(loadServiceSettings(settingsFile()), this);
    setWindowTitle(windowTitle() + viewOnlySuffix);
    m_viewNotice = new QLabel(QStringLiteral("Nur Ansicht: %1 zählt in diesem Programmverzeichnis; "
                                             "hier wird nichts gezählt.")
                                  .arg(holder.isEmpty() ? QStringLiteral("ein anderes Programm") : holder),
                              this);
    m_viewNotice->setObjectName(QStringLiteral("lblNurAnsicht"));
    statusBar()->addPermanentWidget(m_viewNotice, 1);
    auto* view = new ServiceViewWindow(*m_statusClient);
    m_serviceView = m_mdi->addSubWindow(view, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                  Qt::WindowMinimizeButtonHint);
    m_serviceView->show();
    if (m_settings->floors().enabled)
        showFloorDisplay();
    connect(m_statusClient, &StatusClient::floorsChanged, this, &MainWindow::displayEtagenStatistik);
    connect(m_statusClient, &StatusClient::reachableChanged, this, &MainWindow::serviceReachabilityChanged);
    // Started last, once the views exist and the signals are connected, so that the first report
    // is not missed.
    m_statusClient->start();
}

// The alerts are told of both changes, loss and return. The bar and the timer are active just
// while the service is unreachable.
void MainWindow::serviceReachabilityChanged(bool reachable)
{
    m_station->alerts().watchService(reachable);
    if (reachable) {
        m_counterProbe->stop();
        m_alarmBar->hide();
        return;
    }
    // Called directly because the timer first fires after a full interval, which would hold the
    // bar back for two seconds.
    offerCountingHere();
    m_counterProbe->start();
}

// Asks for the lock afresh each time: the service may be unreachable and still hold the lock, then
// release it later.
void MainWindow::offerCountingHere()
{
    m_alarmBar->showServiceDown(CounterLock::isFree());
}

// Takes over the counting at the user's request. Another program may have taken the lock since the
// last probe, so acquire() decides, and if it fails viewing mode goes on unchanged.
void MainWindow::countHere()
{
    if (!m_lock->acquire()) {
        MessageBox::information(this, m_lock->failureText());
        return;
    }
    leaveViewingMode();
    // The viewing parts are gone by now, so if counting cannot start there is no mode to fall back
    // to.
    if (!startCounting())
        close();
}

// Takes down what enterViewingMode() built, except for the floor window. That one is reused:
// showFloorDisplay() finds it and displayEtagenStatistik() then reads from the station.
void MainWindow::leaveViewingMode()
{
    m_counterProbe->stop();
    m_alarmBar->hide();
    // The view was constructed with a reference to the client, so it goes before the client does.
    delete m_serviceView;
    delete m_viewNotice;
    delete m_statusClient;
    m_statusClient = nullptr;
    setWindowTitle(windowTitle().remove(viewOnlySuffix));
}

void MainWindow::showServiceCounts()
{
    MessageBox::information(this, QStringLiteral("Der Zähldienst zählt gerade an den Terminals. Dafür müsste er "
                                                 "beendet werden; hier ist das nicht möglich."));
}

void MainWindow::reportBoundedSettings()
{
    const int configured = m_settings->configuredTerminalCount();
    // Exactly maxTerminals entries give no notice; it starts with one more.
    if (configured <= maxTerminals)
        return;
    const QString notice = QStringLiteral("In den Einstellungen sind %1 Terminals eingetragen; "
                                          "es werden nur die ersten %2 verwendet.")
                               .arg(configured)
                               .arg(maxTerminals);
    writeErrorLog(notice);
    // A status bar message needs no click, so counting runs on behind it.
    statusBar()->showMessage(notice);
}

// parts is a set of bits, so the links are renewed whenever Terminals is among them, whatever else
// changed. While viewing there are no links to renew.
void MainWindow::settingsChanged(int parts)
{
    // A new terminal table or counting mode needs new links; other changes are read when used.
    if (!(parts & StationSettings::Terminals) || isViewing())
        return;
    delDevices();
    initializeDevices();
}

// The links come first because each window is built on one. The floor window follows the terminal
// windows, since its position depends on where they end.
void MainWindow::initializeDevices()
{
    m_station->createLinks();
    for (int i = 0; i < m_station->linkCount(); ++i)
        initDevice(i);
    if (m_settings->floors().enabled)
        showFloorDisplay();
    m_station->refreshFloors();
}

// Gives nullptr for an index out of range, -1 included, so callers test the pointer instead of the
// count.
TerminalWindow* MainWindow::device(int i) const
{
    return i >= 0 && i < int(m_devices.size()) ? m_devices[i] : nullptr;
}

void MainWindow::showOptions()
{
    showTool(m_optionsDialog, [this] { return new OptionsDialog(*m_settings); });
}

// The lambda runs for a new dialog only, so its signals are connected once. initializeForm() runs
// on every call and gives a dialog that is already open the terminal now asked for.
void MainWindow::showTerminalSettings(int terminalIndex)
{
    showTool(m_terminalSettingsDialog, [this] {
        auto* dialog = new TerminalSettingsDialog(*m_settings);
        connect(dialog, &TerminalSettingsDialog::cancelled, this, &MainWindow::connectToDevice);
        connect(dialog, &TerminalSettingsDialog::saved, this, &MainWindow::connectToDevice);
        return dialog;
    });
    static_cast<TerminalSettingsDialog*>(m_terminalSettingsDialog.data())->initializeForm(terminalIndex);
    m_terminalSettingsDialog->move(0, 0);
}

// Creates the floor window on the first call and afterwards just places and shows it again. The
// number of rows is taken from the settings at creation.
void MainWindow::showFloorDisplay()
{
    if (!m_floorDisplay) {
        m_floorDisplay = new FloorDisplay(m_settings->floors().count);
        m_mdi->addSubWindow(m_floorDisplay, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowMinimizeButtonHint);
    }
    // addSubWindow() has made the MDI frame the parent, so it is the frame that is sized and
    // moved.
    QWidget* frame = m_floorDisplay->parentWidget();
    frame->adjustSize();
    // Starts 3600 twips down, or further if a terminal window reaches lower.
    frame->move(0, std::max(twipsToPixels(floorDisplayTopTwips), lowestTerminalBottom()));
    frame->show();
}

// QRect::bottom() is the last pixel row inside: a frame at y 20 with height 200 gives 219, and the
// + 1 makes it 220, the first row below. Without terminal windows the result is 0.
int MainWindow::lowestTerminalBottom() const
{
    int bottom = 0;
    for (const TerminalWindow* device : m_devices)
        bottom = std::max(bottom, device->parentWidget()->geometry().bottom() + 1);
    return bottom;
}

// Serves two sources, the station's dayTotalsChanged and the client's floorsChanged, and reads the
// totals from the one that fits the mode. Without a floor window there is nothing to update.
void MainWindow::displayEtagenStatistik()
{
    if (m_floorDisplay)
        m_floorDisplay->showTotals(isViewing() ? m_statusClient->floorTotals() : m_station->floorTotals());
}

// Prefers the separate statistics program if its file exists and then leaves the terminals
// connected. The built-in window is the fallback, and the terminals are disconnected before it
// opens.
void MainWindow::startStatistik()
{
    const QString program = programExecutable(QStringLiteral("statistik"));
    if (FileExists(program)) {
        QProcess::startDetached(program, {}, programDir());
        return;
    }
    disconnectAll();
    showTool(m_statisticsWindow, [this] { return new StatisticsWindow(*m_settings); });
}

// Disconnects the terminals before the dialog opens; the dialog asks for them back through
// connectAllRequested. The request to end is queued, so close() runs from the event loop after the
// dialog's emitting method has returned.
void MainWindow::showDelete()
{
    disconnectAll();
    showTool(m_deleteDialog, [this] {
        auto* dialog = new DeleteDialog;
        connect(dialog, &DeleteDialog::connectAllRequested, this, &MainWindow::connectAll);
        // After deleting a range of days the station ends; it records its end like any other.
        connect(dialog, &DeleteDialog::programEndRequested, this, &QWidget::close, Qt::QueuedConnection);
        return dialog;
    });
}

// Makes a passage by hand at input 0 of the second terminal, which has link index 1. Nothing
// happens if there is no such link.
void MainWindow::testEntry()
{
    TerminalLink* second = m_station->link(1);
    if (!second)
        return;
    second->flash(0, 1);
    second->recordPassage(second->inputName(0));
    second->setInputStatus(0, TerminalLink::InputStatus::Online);
}

void MainWindow::aboutBox()
{
    MessageBox::information(
        this,
        QStringLiteral("Tallero Programmversion: %1.%2\r\r").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR) +
            QStringLiteral("Tallero Kundenzählung – Entwicklung und Vertrieb: Tallero-Team\r"
                           "https://tallero.example"));
}

// Joins the title with the terminal's name and address and skips empty parts: title "Tallero 1",
// name "Nord" and no address give "Tallero 1 – Nord". Windows that are not terminal windows get an
// empty string.
QString MainWindow::windowEntry(const QMdiSubWindow* window) const
{
    const auto* device = qobject_cast<const TerminalWindow*>(window->widget());
    if (!device)
        return {};
    const TerminalSettings& terminal = m_settings->terminal(device->link().index());
    QStringList parts{window->windowTitle()};
    for (const QString& part : {terminal.name, terminal.address}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" – "));
}

// Has to be called with i rising from 0 on an empty list, since push_back() must put the window at
// position i for device(i) to find it.
void MainWindow::initDevice(int i)
{
    auto* device = new TerminalWindow(*m_station->link(i));
    m_devices.push_back(device);
    // These flags give the frame a title and a minimise button but no close button.
    QMdiSubWindow* window = m_mdi->addSubWindow(device, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                            Qt::WindowMinimizeButtonHint);
    window->setObjectName(QStringLiteral("Tallero_%1").arg(i + 1));
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(device, &TerminalWindow::optionsRequested, this, &MainWindow::showTerminalSettings);
    window->setWindowTitle(QStringLiteral("Tallero %1").arg(i + 1));
    device->initializeTerminal();
    window->adjustSize();
    // Places the windows side by side, so the width must be final: with frames 200 pixels wide,
    // the third starts at 400 plus the left margin.
    window->move(i * window->width() + twipsToPixels(20), twipsToPixels(deviceTopTwips));
    window->show();
}

// Deleting the MDI frame deletes the terminal window inside it. The links go last because the
// windows refer to them.
void MainWindow::delDevices()
{
    for (TerminalWindow* device : m_devices)
        delete device->parentWidget();
    m_devices.clear();
    m_station->removeLinks();
}

// Reached when the terminal settings dialog is saved and also when it is cancelled; an index
// without a window is ignored.
void MainWindow::connectToDevice(int i)
{
    if (TerminalWindow* window = device(i))
        window->initializeTerminal();
}

void MainWindow::disconnectAll()
{
    m_station->disconnectAll();
}

void MainWindow::connectAll()
{
    m_station->reconnectAll();
}

// The server was built on the station, so it ends before the station closes. In viewing mode there
// is no server and the station was not opened, so CountingStation::close() has to cope with that.
void MainWindow::closeEvent(QCloseEvent* event)
{
    m_statusServer.reset();
    m_station->close();
    event->accept();
}
