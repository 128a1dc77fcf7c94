/*
 * Runs the counting station unattended and brackets its life between start() and stop(). start()
 * takes the counter lock before it touches the database, then opens the station, starts the
 * terminals and last the status server; stop() ends the server first and gives the lock up last.
 * restoreDatabase() takes the same lock through an object of its own, so it cannot replace the
 * database under a started service. Problems go through reportUnattended(), and the exit code
 * tells a lock held elsewhere from other failures.
 */
#include "core/service/CountingService.h"

#include "core/counting/CounterLock.h"
#include "core/counting/CountingStation.h"
#include "core/service/ServiceSettings.h"
#include "core/service/StatusServer.h"
#include "core/service/SystemdNotifier.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseBackup.h"
#include "core/support/Logs.h"
#include "core/support/ProgramDir.h"

#include <QFileInfo>

#include <cstdio>

namespace {

void printLine(const QString& line)
{
    // The text is an argument, not the format, so a percent sign in a message is printed as it
    // stands.
    std::fprintf(stderr, "%s\n", qUtf8Printable(line));
}

} // namespace

void reportUnattended(const QString& message)
{
    writeErrorLog(message);
    printLine(message);
}

// The station is built on the settings before they are loaded; start() loads them. m_settings is
// declared before m_station, so it is built first and destroyed after it.
CountingService::CountingService(QObject* parent)
    : QObject(parent), m_settings(std::make_unique<StationSettings>(settingsFile())),
      m_station(std::make_unique<CountingStation>(*m_settings)), m_lock(std::make_unique<CounterLock>()),
      m_systemd(new SystemdNotifier(this))
{
}

CountingService::~CountingService()
{
    stop();
}

CountingService::ExitCode CountingService::start()
{
    if (!m_lock->acquire()) {
        reportUnattended(m_lock->failureText() + QStringLiteral(" tallerod zählt deshalb nicht und wird beendet."));
        return m_lock->heldElsewhere() ? CounterRunning : Failed;
    }
    if (!QFileInfo::exists(settingsFile()))
        printLine(QStringLiteral("tallerod: %1 fehlt; es gelten die Voreinstellungen.").arg(settingsFile()));
    m_settings->load();
    // Until m_running is set below, stop() returns at once, so a failure here has to release the
    // lock itself.
    if (const auto error = m_station->open()) {
        reportUnattended(QString(*error).replace(QLatin1Char('\r'), QLatin1Char(' ')) +
                         QStringLiteral(" Das Programm wird beendet."));
        m_lock->release();
        return Failed;
    }
    // Set before the terminals start, so that a status server that fails further down can be
    // undone by stop() like a normal end.
    m_running = true;
    startTerminals();
    reportBoundedSettings();
    const ServiceSettings service = loadServiceSettings(settingsFile());
    m_server = std::make_unique<StatusServer>(*m_station, service);
    if (const auto problem = m_server->start()) {
        reportUnattended(*problem + QStringLiteral(" Das Programm wird beendet."));
        stop();
        return Failed;
    }
    announceStart(service);
    // Reported only once the status server has started, so every failing path returns without it.
    m_systemd->ready();
    return Done;
}

void CountingService::announceStart(const ServiceSettings& service) const
{
    const QString host = service.address.contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + service.address + QLatin1Char(']')
                             : service.address;
    printLine(QStringLiteral("tallerod zählt: Programmverzeichnis %1, Terminals: %2, Statusseite http://%3:%4/")
                  .arg(programDir())
                  .arg(m_station->linkCount())
                  .arg(host)
                  .arg(m_server->port()));
}

void CountingService::startTerminals()
{
    m_station->createLinks();
    for (int i = 0; i < m_station->linkCount(); ++i) {
        TerminalLink* link = m_station->link(i);
        const QString terminal = QStringLiteral("Tallero %1: ").arg(i + 1);
        // Connected before link->start(), so a signal sent during the start is not lost. The
        // prefix is captured by value because the handler outlives this pass of the loop.
        connect(link, &TerminalLink::hostNotFound, this, [terminal] {
            reportUnattended(terminal + QStringLiteral("GetHostByName lieferte ungültiges Ergebnis!"));
        });
        // A terminal with an unusable address is only reported; the others still start.
        if (link->start() == TerminalLink::AddressCheck::NotConnectable)
            reportUnattended(terminal + QStringLiteral("Fehlerhafte Adresse !"));
    }
}

void CountingService::reportBoundedSettings()
{
    const int configured = m_settings->configuredTerminalCount();
    if (configured > maxTerminals)
        reportUnattended(QStringLiteral("In den Einstellungen sind %1 Terminals eingetragen; "
                                        "es werden nur die ersten %2 verwendet.")
                             .arg(configured)
                             .arg(maxTerminals));
}

int CountingService::stop()
{
    // Only the first call after a successful start gets the number of unwritten passages; later
    // ones, such as the destructor's, get 0.
    if (!m_running)
        return 0;
    m_running = false;
    m_systemd->stopping();
    // The server was built on a reference to the station, so it goes before the station closes.
    m_server.reset();
    m_station->close();
    const int unwritten = m_station->finishWriting();
    // Released only after the last writes, so no other process can take the lock while this one
    // still writes.
    m_lock->release();
    if (unwritten == 1)
        reportUnattended(QStringLiteral("1 Durchgang konnte beim Beenden nicht in die Datenbank geschrieben werden; "
                                        "er fehlt in der Statistik."));
    else if (unwritten > 1)
        reportUnattended(QStringLiteral("%1 Durchgänge konnten beim Beenden nicht in die Datenbank geschrieben werden; "
                                        "sie fehlen in der Statistik.")
                             .arg(unwritten));
    return unwritten;
}

CountingService::ExitCode CountingService::restoreDatabase(const QString& copy)
{
    CounterLock lock;
    if (!lock.acquire()) {
        reportUnattended(lock.failureText() + QStringLiteral(" Die Datenbank wird nicht wiederhergestellt."));
        return lock.heldElsewhere() ? CounterRunning : Failed;
    }
    if (const auto problem = DatabaseBackup::restore(copy, databaseFile())) {
        reportUnattended(QStringLiteral("Die Datenbank kann nicht wiederhergestellt werden: ") + *problem);
        return Failed;
    }
    reportUnattended(QStringLiteral("Die Datenbank %1 wurde aus %2 wiederhergestellt.").arg(databaseFile(), copy));
    return Done;
}
