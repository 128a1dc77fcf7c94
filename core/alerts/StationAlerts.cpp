/*
 * Looks at the counting station on a timer and turns what it finds into incidents. Each look
 * passes every condition through hold(), which raises or clears it at the dispatcher, and ends
 * with advance(), which sends what is due. The counting program calls start() and announces its
 * own end with announceStop(). A program that only views uses watchService() instead; its looks
 * merely advance the one incident that the service is silent.
 */
#include "core/alerts/StationAlerts.h"

#include "core/central/CentralUpload.h"
#include "core/counting/CountingStation.h"
#include "core/counting/DatabaseWriter.h"
#include "core/maintenance/DailyBackup.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/support/ProgramDir.h"

#include <QCoreApplication>
#include <QStorageInfo>
#include <QTimer>

namespace {

constexpr int diskLookEvery = 10; // looks

// One key for the program's end and the silent service, so that start() can end a stop announced
// by an earlier run.
const QString countingStoppedKey = QStringLiteral("zaehlung");

// The index starts at 0, so an unnamed link with index 2 is shown as number 3.
QString terminalTitle(const TerminalLink& link)
{
    const QString name =
        link.terminalName().isEmpty() ? QStringLiteral("Tallero %1").arg(link.index() + 1) : link.terminalName();
    return QStringLiteral("Terminal %1 (%2)").arg(name, link.address());
}

// A link that is not meant to connect passes as counting, so it raises no incident.
bool counting(const TerminalLink& link)
{
    return !link.wantsConnection() || link.isOnline();
}

// The station-wide incident that nobody counts: the program stopped, or the service is silent.
Incident countingStoppedIncident(const QString& title)
{
    // The key stays empty here; hold() or announceStop() fills it in.
    return {QString(), title,
            QStringLiteral("ob der Rechner läuft und der Zähldienst gestartet ist (systemctl status tallerod, "
                           "error.log im Programmverzeichnis %1).")
                .arg(programDir())};
}

} // namespace

// The dispatcher begins with default settings, which name neither a mail server nor a webhook, so
// nothing is enabled until reload().
StationAlerts::StationAlerts(const CountingStation& station, QObject* parent)
    : QObject(parent), m_station(station), m_dispatch(std::make_unique<AlertDispatch>(AlertSettings())),
      m_timer(new QTimer(this))
{
    m_timer->setInterval(lookIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &StationAlerts::look);
}

StationAlerts::~StationAlerts() = default;

// The order matters: the announced incidents must be taken over before clear(), which has no
// effect on a key that is not tracked. A stop announced by the last run is thereby marked as over,
// and its end is told after the calm time.
void StationAlerts::start()
{
    reload();
    m_viewing = false;
    m_dispatch->keepAnnouncedIn(announcedIncidentsFile());
    m_dispatch->clear(countingStoppedKey);
    m_timer->start();
}

void StationAlerts::watchService(bool answering)
{
    // The first call sets up viewing; later calls only report whether the service answers. The
    // announced file is not taken over here, as it belongs to the program that counts.
    if (!m_timer->isActive()) {
        reload();
        m_viewing = true;
        m_timer->start();
    }
    hold(!answering, countingStoppedKey, minutesToMs(m_dispatch->settings().offlineMinutes), [] {
        return countingStoppedIncident(QStringLiteral("Der Zähldienst antwortet nicht – es wird nicht gezählt"));
    });
}

void StationAlerts::reload()
{
    m_dispatch->setSettings(AlertSettings::load(settingsFile()));
}

// Unlike a silent service, which must last offlineMinutes, a stop is told without delay. The timer
// stops first so that no further look follows.
void StationAlerts::announceStop()
{
    m_timer->stop();
    if (!m_dispatch->settings().enabled())
        return;
    Incident stopped = countingStoppedIncident(QStringLiteral("Die Zählung wurde beendet (%1) – es wird nicht gezählt")
                                                   .arg(QCoreApplication::applicationName()));
    stopped.key = countingStoppedKey;
    m_dispatch->announceNow(stopped, stopMessageTimeoutMs);
}

void StationAlerts::look()
{
    const AlertSettings settings = m_dispatch->settings();
    // While no channel is configured, incidents are neither raised, cleared nor advanced; those
    // under way stay as they were.
    if (!settings.enabled())
        return;
    // The station's conditions are not examined when viewing, since watchService() supplies the
    // only one.
    if (m_viewing) {
        m_dispatch->advance();
        return;
    }
    lookAtTerminals(settings);
    lookAtDatabase(settings);
    // The counter is tested before it grows, so the disk is examined at the first look and then at
    // every tenth: looks 0, 10, 20.
    if (m_looks++ % diskLookEvery == 0)
        lookAtDisk(settings);
    lookAtUpload(settings);
    lookAtFloors();
    lookAtBackup();
    // Comes last so that an incident with delay 0 raised in this look is sent in the same look.
    m_dispatch->advance();
}

// Called at every look whether or not the condition holds, because an incident can end only
// through the clear() here. The text is built only when needed, and the key is set here, so the
// callbacks leave it empty.
void StationAlerts::hold(bool condition, const QString& key, qint64 delayMs, const std::function<Incident()>& incident)
{
    if (!condition) {
        m_dispatch->clear(key);
        return;
    }
    Incident raised = incident();
    raised.key = key;
    m_dispatch->raise(raised, delayMs);
}

void StationAlerts::lookAtTerminals(const AlertSettings& settings)
{
    const qint64 offlineMs = minutesToMs(settings.offlineMinutes);
    for (int i = 0; i < m_station.linkCount(); ++i) {
        const TerminalLink& link = *m_station.link(i);
        // The callback may hold link by reference because hold() calls it before returning. Keys
        // use the index from 0: "terminal/0" is the first terminal, and "sabotage/0/1" the second
        // input of that terminal.
        hold(!counting(link), QStringLiteral("terminal/%1").arg(i), offlineMs, [&link] {
            return Incident{QString(), terminalTitle(link) + QStringLiteral(" zählt nicht"),
                            QStringLiteral("Stromversorgung und Netzwerkkabel des Terminals, ob es unter %1 "
                                           "erreichbar ist; solange es selbst weiterzählt, werden seine Zählwerte "
                                           "später übernommen.")
                                .arg(link.address())};
        });
        // Each input has its own incident. Delay 0 tells an attempt at once, while the calm time
        // joins attempts in quick succession into one incident.
        for (int k = 0; k < inputsPerTerminal; ++k) {
            hold(link.sabotageRunning(k), QStringLiteral("sabotage/%1/%2").arg(i).arg(k), 0, [&link, k] {
                return Incident{
                    QString(),
                    QStringLiteral("Sabotageversuch an %1, Eingang %2").arg(terminalTitle(link), link.inputName(k)),
                    QStringLiteral("ob die Lichtschranke verdeckt, verstellt oder verschmutzt ist.")};
            });
        }
    }
}

// Passages may wait briefly in normal operation, so only a wait of writeFailureSeconds counts,
// 60000 ms by default. A look that finds none waiting before then drops the incident, and the
// delay starts over. Without a writer the condition counts as not holding.
void StationAlerts::lookAtDatabase(const AlertSettings& settings)
{
    const DatabaseWriter* writer = stationWriter();
    hold(writer && writer->waitingPassages() > 0, QStringLiteral("datenbank"),
         qint64(settings.writeFailureSeconds * 1000), [] {
             return Incident{
                 QString(), QStringLiteral("Die gezählten Durchgänge können nicht in die Datenbank geschrieben werden"),
                 QStringLiteral("freien Speicher und Schreibrechte im Programmverzeichnis %1 und ob ein anderes "
                                "Programm die Datenbank sperrt; error.log nennt den Fehler. Bis dahin warten die "
                                "Durchgänge im Speicher.")
                     .arg(programDir())};
         });
}

void StationAlerts::lookAtDisk(const AlertSettings& settings)
{
    QStorageInfo storage(programDir());
    storage.refresh();
    // The setting is in units of 1024 * 1024 bytes: 500 gives 524288000 bytes.
    const qint64 limit = qint64(settings.freeSpaceMegabytes * 1024 * 1024);
    const qint64 free = storage.bytesAvailable();
    // A volume that is invalid or reports a negative size is not taken for a full one. As the
    // delay is 0, the message keeps the free space found at the look that raised it.
    hold(storage.isValid() && free >= 0 && free < limit, QStringLiteral("speicher"), 0, [&] {
        return Incident{QString(),
                        QStringLiteral("Wenig freier Speicher im Programmverzeichnis %1 (noch %2 MB, Grenze %3 MB)")
                            .arg(programDir())
                            .arg(free / (1024 * 1024))
                            .arg(settings.freeSpaceMegabytes),
                        QStringLiteral("was den Datenträger füllt; ist er voll, können keine Zählwerte mehr "
                                       "gespeichert werden.")};
    });
}

// Any state other than Failing clears the incident. Until the delay is over each look renews the
// text, so the message carries the latest error rather than the first.
void StationAlerts::lookAtUpload(const AlertSettings& settings)
{
    const CentralStatus& status = m_station.centralUpload().status();
    hold(status.state == CentralStatus::State::Failing, QStringLiteral("zentrale"), minutesToMs(settings.uploadMinutes),
         [&status] {
             return Incident{QString(), QStringLiteral("Die Übertragung an die Zentrale stockt"),
                             QStringLiteral("die Netzverbindung zum Server und die Zugangsdaten (Einstellungen › "
                                            "Optionen › Zentrale); zuletzt: %1. Die Zählwerte bleiben bis dahin in der "
                                            "Filiale gespeichert.")
                                 .arg(status.error)};
         });
}

void StationAlerts::lookAtFloors()
{
    const std::vector<FloorReading>& floors = m_station.floorTotals();
    for (size_t f = 0; f < floors.size(); ++f) {
        const FloorReading& floor = floors[f];
        // Skipping both raise() and clear() keeps a floor that swings between Full and Near in one
        // incident. The calm time starts only once the floor is below Near, and a return to Near
        // does not stop it; only Full does.
        if (floor.level == FloorReading::Level::Near)
            continue; // between 90 % and full an incident neither starts nor ends
        // Floors are numbered from 1 in key and text alike, so index 0 is "etage/1".
        hold(floor.level == FloorReading::Level::Full, QStringLiteral("etage/%1").arg(f + 1), 0, [&floor, f] {
            return Incident{
                QString(),
                QStringLiteral("Etage %1 hat ihre Kapazität erreicht (%2 Personen)").arg(f + 1).arg(floor.capacity),
                QStringLiteral("den Zugang zur Etage.")};
        });
    }
}

// The failure is told without delay, and the incident lasts until failing() returns false for the
// calm time.
void StationAlerts::lookAtBackup()
{
    const DailyBackup& backup = m_station.backup();
    hold(backup.failing(), QStringLiteral("sicherung"), 0, [] {
        return Incident{QString(), QStringLiteral("Die tägliche Sicherung der Datenbank ist fehlgeschlagen"),
                        QStringLiteral("den Sicherungsordner und seinen freien Speicher; error.log nennt den Fehler.")};
    });
}
