#include "core/counting/CountingStation.h"

#include "core/counting/FloorTotals.h"
#include "core/offline/FtpClient.h"
#include "core/offline/OfflineBooking.h"
#include "core/offline/Synchronizer.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "core/support/Logs.h"
#include "core/support/ProgramDir.h"

CountingStation::CountingStation(StationSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_synchronizer(new Synchronizer(synchronizerLookups(), this))
{
    connect(m_synchronizer, &Synchronizer::exchangeStarted, this, &CountingStation::pausePolling);
    connect(m_synchronizer, &Synchronizer::finished, this, &CountingStation::resumePolling);
}

Synchronizer::Lookups CountingStation::synchronizerLookups() const
{
    return {[this](const QString& address) -> std::optional<TerminalNames> {
                const auto index = m_settings.terminalIndexOf(address);
                return index ? std::optional(terminalNames(m_settings, *index)) : std::nullopt;
            },
            [] { return loadFtpSettings(settingsFile()); }};
}

CountingStation::~CountingStation()
{
    removeLinks();
    if (m_open)
        closeDatabase(stationConnectionName);
}

std::optional<QString> CountingStation::open()
{
    OpenedDatabase opened = openDatabase(databaseFile(), stationConnectionName, OpenMode::ReadWrite);
    if (!opened.ok()) {
        opened.db = QSqlDatabase();
        closeDatabase(stationConnectionName);
        return opened.error;
    }
    m_open = true;
    if (opened.createdNew)
        writeErrorLog(QStringLiteral("Datenbank ") + databaseFile() +
                      QStringLiteral(" fehlte und wurde leer angelegt."));
    upgradeStatistikTable(opened.db);
    if (m_settings.sabotageEnabled()) {
        createNewSabotageTable(opened.db);
        insertProgramEvent(opened.db, Grund::programmstart, QStringLiteral(" Private Sub Form_Load "));
    }
    return std::nullopt;
}

void CountingStation::close()
{
    if (!m_open || !m_settings.sabotageEnabled())
        return;
    QSqlDatabase db = QSqlDatabase::database(stationConnectionName, false);
    insertProgramEvent(db, Grund::programmende, QStringLiteral(" Private Sub Form_Unload "));
}

void CountingStation::createLinks()
{
    removeLinks();
    for (int i = 0; i < m_settings.terminalCount(); ++i) {
        auto* link = new TerminalLink(i, m_settings, this);
        connect(link, &TerminalLink::dayTotalsChanged, this, &CountingStation::dayTotalsChanged);
        connect(link, &TerminalLink::synchronizationWanted, m_synchronizer, &Synchronizer::synchronize);
        m_links.push_back(link);
    }
}

void CountingStation::removeLinks()
{
    for (TerminalLink* link : m_links)
        delete link;
    m_links.clear();
}

TerminalLink* CountingStation::link(int i) const
{
    return i >= 0 && i < linkCount() ? m_links[i] : nullptr;
}

void CountingStation::disconnectAll()
{
    for (TerminalLink* link : m_links)
        link->disconnectFromTerminal();
}

void CountingStation::reconnectAll()
{
    for (TerminalLink* link : m_links)
        link->reconnect();
}

void CountingStation::pausePolling(const QString& address)
{
    for (TerminalLink* link : m_links) {
        if (m_settings.terminal(link->index()).address == address)
            link->pausePolling();
    }
}

void CountingStation::resumePolling(const QString& address)
{
    for (TerminalLink* link : m_links) {
        if (m_settings.terminal(link->index()).address == address)
            link->resumePolling();
    }
}

std::vector<qint64> CountingStation::floorTotals() const
{
    return ::floorTotals(m_settings, [this](int terminal, int input) {
        const TerminalLink* one = link(terminal);
        return one ? one->dayTotal(input) : 0;
    });
}
