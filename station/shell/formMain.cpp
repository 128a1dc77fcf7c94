#include "formMain.h"

#include "app/MessageBox.h"
#include "app/Twips.h"
#include "db/Database.h"
#include "ini/Ini.h"
#include "log/Logs.h"
#include "settings/Settings.h"
#include "terminal/formDevice.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

const QString programTitle = QStringLiteral("Tallero Terminal-Steuerung");
constexpr int deviceTopTwips = 20;

QSqlDatabase conn()
{
    return QSqlDatabase::database(stationConnectionName, false);
}

} // namespace

formMain::formMain(QWidget* parent) : QMainWindow(parent), m_mdi(new QMdiArea(this))
{
    setObjectName(QStringLiteral("formMain"));
    setWindowTitle(programTitle + QStringLiteral(" Version %1.%2").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR));
    MessageBox::setProgramTitle(programTitle);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdi);
    resize(1100, 720);
}

formMain::~formMain()
{
    delDevices();
    if (m_databaseOpen)
        closeDatabase(stationConnectionName);
}

bool formMain::startUp()
{
    ModVars& vars = modVars();
    LoadSettings(vars, settingsFile());
    OpenedDatabase opened = openDatabase(databaseFile(), stationConnectionName, OpenMode::ReadWrite);
    if (!opened.ok()) {
        MessageBox::show(this, programTitle, opened.error + QStringLiteral("\rDas Programm wird beendet."),
                         QMessageBox::Ok, QMessageBox::Critical);
        closeDatabase(stationConnectionName);
        return false;
    }
    m_databaseOpen = true;
    if (opened.createdNew)
        writeErrorLog(QStringLiteral("Datenbank ") + databaseFile() + QStringLiteral(" fehlte und wurde leer angelegt."));
    upgradeStatistikTable(opened.db);
    reportBoundedSettings();
    initializeDevices();
    if (vars.sabotageAktiv) {
        createNewSabotageTable(opened.db);
        insertProgramEvent(opened.db, Grund::programmstart, QStringLiteral(" Private Sub Form_Load "));
    }
    return true;
}

void formMain::reportBoundedSettings()
{
    const ModVars& vars = modVars();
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
}

void formMain::initDevice(int i)
{
    auto* device = new formDevice;
    m_devices[i] = device;
    QMdiSubWindow* window = m_mdi->addSubWindow(device, Qt::SubWindow | Qt::CustomizeWindowHint |
                                                            Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    window->setObjectName(QStringLiteral("Tallero_%1").arg(i + 1));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Tallero %1").arg(i + 1));
    device->initializeTerminal(i);
    window->adjustSize();
    window->move(i * window->width() + twipsToPixels(20), twipsToPixels(deviceTopTwips));
    window->show();
}

void formMain::delDevice(int i)
{
    if (!m_devices[i])
        return;
    QWidget* window = m_devices[i]->parentWidget();
    m_devices[i] = nullptr;
    delete window;
}

void formMain::delDevices()
{
    for (int i = 0; i <= std::min<int>(modVars().Anzahl, maxTerminals - 1); ++i)
        delDevice(i);
}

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
    if (m_databaseOpen && modVars().sabotageAktiv) {
        QSqlDatabase db = conn();
        insertProgramEvent(db, Grund::programmende, QStringLiteral(" Private Sub Form_Unload "));
    }
    event->accept();
}
