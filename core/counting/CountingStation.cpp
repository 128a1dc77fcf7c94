/*
 * Ties the counting program together: it opens the database, owns one link per configured terminal
 * and passes their changes on to the floor totals, the upload and the listeners. A link's new
 * totals go through linkTotalsChanged() to refreshFloors() when its terminal counts for a floor,
 * and end in dayTotalsChanged, which also triggers statusChanged and so the live report. The
 * member m_open guards what needs the database, and m_floorMembership must match the terminals
 * before links report. A minute timer moves everything to a new counting day even when no terminal
 * reports.
 */
#include "core/counting/CountingStation.h"

#include "core/alerts/StationAlerts.h"
#include "core/central/CentralUpload.h"
#include "core/counting/BalanceEstimator.h"
#include "core/counting/DatabaseWriter.h"
#include "core/counting/FloorTotals.h"
#include "core/maintenance/DailyBackup.h"
#include "core/offline/FtpClient.h"
#include "core/offline/OfflineBooking.h"
#include "core/offline/Synchronizer.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "core/support/Logs.h"
#include "core/support/ProgramDir.h"

#include <QTimer>

CountingStation::CountingStation(StationSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_synchronizer(new Synchronizer(synchronizerLookups(), this)),
      m_centralUpload(new CentralUpload(settingsFile(), databaseFile(), this)),
      m_backup(new DailyBackup(settings, this)), m_alerts(new StationAlerts(*this, this)),
      m_balanceEstimator(new BalanceEstimator(settingsFile(), databaseFile(), this)),
      m_floorTotals(settings, programFile(QStringLiteral("etagenbelegung.ini")))
{
    // The exchange names its terminal by address, so polling pauses just for the links with that
    // address and resumes when the exchange finishes.
    connect(m_synchronizer, &Synchronizer::exchangeStarted, this, &CountingStation::pausePolling);
    connect(m_synchronizer, &Synchronizer::finished, this, &CountingStation::resumePolling);
    connect(this, &CountingStation::dayTotalsChanged, m_centralUpload, &CentralUpload::nudge);
    connect(this, &CountingStation::dayTotalsChanged, this, &CountingStation::statusChanged);
    // The estimate arrives later by signal; new factors change the floor figures without any
    // passage, so the listeners are told here.
    connect(m_balanceEstimator, &BalanceEstimator::estimated, this, [this](const BalanceFactors& factors) {
        m_floorTotals.setBalanceFactors(factors);
        Q_EMIT dayTotalsChanged();
    });
    // The head office's view follows the status, a change at most every half second.
    auto* liveReport = new QTimer(this);
    liveReport->setSingleShot(true);
    connect(liveReport, &QTimer::timeout, this, [this] { m_centralUpload->setLiveState(liveState()); });
    const auto reportSoon = [this, liveReport] {
        // A running timer is left alone instead of restarted. Under steady changes a restart would
        // push the report back again and again; this way it goes out 500 ms after the first change
        // and carries the state of that moment.
        if (m_centralUpload->isRunning() && !liveReport->isActive())
            liveReport->start(500);
    };
    connect(this, &CountingStation::statusChanged, liveReport, reportSoon);
    // An upload started again with new settings gets the state at once, not at the next change.
    connect(m_centralUpload, &CentralUpload::statusChanged, liveReport, reportSoon);
    // The occupancy also turns to a new counting day while no terminal counts.
    auto* minute = new QTimer(this);
    connect(minute, &QTimer::timeout, this, &CountingStation::checkCountingDay);
    minute->start(60 * 1000);
    // The membership is renewed first because refreshFloors() below reads it. A change to the
    // floors sets off both steps.
    connect(&settings, &StationSettings::changed, this, [this](StationSettings::Parts parts) {
        if (parts & (StationSettings::Floors | StationSettings::Terminals))
            m_floorMembership = floorMembership(m_settings);
        // A terminal's names and directions decide which way its passages count.
        if (parts & (StationSettings::Floors | StationSettings::TerminalNaming)) {
            refreshFloors();
            estimateBalance();
        }
    });
}

Synchronizer::Lookups CountingStation::synchronizerLookups() const
{
    // The lookups read the settings when they are called, so the synchronizer works with the
    // values of that moment. An address that no terminal has gives an empty result.
    return {[this](const QString& address) -> std::optional<TerminalNames> {
                const auto index = m_settings.terminalIndexOf(address);
                return index ? std::optional(terminalNames(m_settings, *index)) : std::nullopt;
            },
            [] { return loadFtpSettings(settingsFile()); },
            [this] { return qint32(m_settings.largestOfflineHourCount()); }};
}

// The estimator and the upload stop first, then the links go, then the writer closes, and the
// connection goes last. Links that outlived the writer could still report passages.
CountingStation::~CountingStation()
{
    m_balanceEstimator->stop();
    m_centralUpload->stop();
    removeLinks();
    if (m_open) {
        closeStationWriter();
        closeDatabase(stationConnectionName);
    }
}

// Returns nothing on success and the error text on failure. After a failure m_open stays false, so
// floor events, the balance estimate and the writer's closing are skipped.
std::optional<QString> CountingStation::open()
{
    OpenedDatabase opened = openDatabase(databaseFile(), stationConnectionName, OpenMode::ReadWrite);
    if (!opened.ok()) {
        // Qt wants no handle left on a connection that is being removed, so this one is dropped
        // before closeDatabase().
        opened.db = QSqlDatabase();
        closeDatabase(stationConnectionName);
        return opened.error;
    }
    m_open = true;
    if (opened.createdNew)
        writeErrorLog(QStringLiteral("Datenbank ") + databaseFile() +
                      QStringLiteral(" fehlte und wurde leer angelegt."));
    // The tables are brought up to date before the writer opens and before the upload, backup and
    // alerts start.
    upgradeStatistikTable(opened.db);
    createCountingSpanTable(opened.db, QStringLiteral(" Private Sub Form_Load "));
    createReceiptTable(opened.db, QStringLiteral(" Private Sub Form_Load "));
    createAuditTables(opened.db, QStringLiteral(" Private Sub Form_Load "));
    // Checkpoints belong to the writer's thread, never to a write of the polling thread.
    execStatement(opened.db, QStringLiteral("PRAGMA wal_autocheckpoint=0"), QStringLiteral(" Private Sub Form_Load "));
    const int lost = openStationWriter().lostAtStart();
    if (lost > 0)
        writeErrorLog(QStringLiteral("Beim letzten Programmende warteten noch %1 Durchgänge auf die Datenbank; sie "
                                     "wurden nicht gespeichert.")
                          .arg(lost));
    // Floor events go into the same table as the others.
    if (m_settings.sabotageEnabled() || m_settings.floors().enabled)
        createNewSabotageTable(opened.db);
    if (m_settings.sabotageEnabled()) {
        insertProgramEvent(opened.db, Grund::programmstart, QStringLiteral(" Private Sub Form_Load "));
    }
    m_centralUpload->start();
    m_backup->start();
    m_alerts->start();
    estimateBalance();
    return std::nullopt;
}

// Announces the stop and records the program's end, but leaves the connection and the writer open;
// finishWriting() or the destructor closes the writer.
void CountingStation::close()
{
    if (m_open)
        m_alerts->announceStop();
    m_backup->stop();
    if (!m_open || !m_settings.sabotageEnabled())
        return;
    // The false keeps Qt from opening the connection if it is closed.
    QSqlDatabase db = QSqlDatabase::database(stationConnectionName, false);
    insertProgramEvent(db, Grund::programmende, QStringLiteral(" Private Sub Form_Unload "));
}

// The links go first so that no new passage reaches the writer while it finishes. Without an open
// database there is nothing to finish and the result is 0.
int CountingStation::finishWriting()
{
    removeLinks();
    return m_open ? closeStationWriter() : 0;
}

void CountingStation::createLinks()
{
    removeLinks();
    // Worked out before the links exist, since their first report already asks countsForFloors().
    m_floorMembership = floorMembership(m_settings);
    for (int i = 0; i < m_settings.terminalCount(); ++i) {
        auto* link = new TerminalLink(i, m_settings, this);
        // The captured i is the terminal's index in the settings as well as its place in m_links,
        // so both lists have to keep the same order.
        connect(link, &TerminalLink::dayTotalsChanged, this, [this, i] { linkTotalsChanged(i); });
        connect(link, &TerminalLink::synchronizationWanted, m_synchronizer, &Synchronizer::synchronize);
        connect(link, &TerminalLink::stateChanged, this, &CountingStation::statusChanged);
        connect(link, &TerminalLink::sabotageStarted, this, &CountingStation::statusChanged);
        connect(link, &TerminalLink::sabotageStopped, this, &CountingStation::statusChanged);
        m_links.push_back(link);
    }
    Q_EMIT statusChanged();
}

void CountingStation::removeLinks()
{
    for (TerminalLink* link : m_links)
        delete link;
    m_links.clear();
}

TerminalLink* CountingStation::link(int i) const
{
    // An index outside the list gives null, which callers have to check.
    return i >= 0 && i < linkCount() ? m_links[i] : nullptr;
}

namespace {

QString liveStateName(const TerminalLink& link)
{
    if (!link.isOnline())
        return QStringLiteral("offline");
    // Sabotage running on a single input marks the whole terminal.
    for (int k = 0; k < inputsPerTerminal; ++k) {
        if (link.sabotageRunning(k))
            return QStringLiteral("sabotage");
    }
    return QStringLiteral("online");
}

} // namespace

StoreLiveState CountingStation::liveState() const
{
    StoreLiveState state;
    for (const TerminalLink* link : m_links) {
        // A slot without an address is no terminal.
        if (link->state() == TerminalLink::State::Inactive)
            continue;
        // A link that wants no connection is offline on purpose and gets no time since when.
        const QDateTime offlineSince = link->wantsConnection() ? link->offlineSince() : QDateTime();
        state.terminals.append({link->index() + 1, link->terminalName(), link->settingsAddress(), liveStateName(*link),
                                link->isOnline() ? QDateTime() : offlineSince});
    }
    if (m_settings.floors().enabled) {
        const std::vector<FloorReading>& floors = floorTotals();
        // Floors and terminals are numbered from 1 in the report but from 0 in the lists.
        for (size_t f = 0; f < floors.size(); ++f)
            state.floors.append(
                {int(f) + 1, QStringLiteral("Etage %1").arg(f + 1), floors[f].shown, floors[f].capacity});
    }
    return state;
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
        // The address is compared with the settings as they are now, and all links that share it
        // pause together.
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

void CountingStation::checkCountingDay()
{
    // The first range names the counting day. With 18:00 to 02:00 it is still yesterday at 01:00
    // and changes at 18:00, not at midnight.
    const QDate day = m_settings.countingDay().totalRanges(Clock::now())[0].day;
    if (day == m_countingDay)
        return;
    // The start estimated the balance already.
    const bool newDay = m_countingDay.isValid();
    m_countingDay = day;
    // A terminal that reports nothing would otherwise keep the day totals of the day before.
    for (TerminalLink* one : m_links) {
        for (int k = 0; k < inputsPerTerminal; ++k)
            one->setInputStatus(k, one->inputStatus(k));
        one->reloadDayTotals();
    }
    // This may do nothing yet if a reload is still under way.
    refreshFloors();
    if (newDay)
        estimateBalance();
}

// With the database closed, floors off or balancing off, empty factors replace those of an earlier
// estimate. Otherwise the old factors stay in use until the estimator reports.
void CountingStation::estimateBalance()
{
    if (!m_open || !m_settings.floors().enabled || !m_settings.floors().balanced) {
        m_floorTotals.setBalanceFactors({});
        return;
    }
    m_balanceEstimator->estimate(m_settings.countingDay().totalRanges(Clock::now())[0].day);
}

bool CountingStation::countsForFloors(int linkIndex) const
{
    // An index beyond the membership counts for no floor, which covers links that are not yet
    // rebuilt after the terminals changed.
    return linkIndex < int(m_floorMembership.size()) && !m_floorMembership[size_t(linkIndex)].empty();
}

// A passage touches the floors only where its terminal counts for one.
void CountingStation::linkTotalsChanged(int linkIndex)
{
    if (countsForFloors(linkIndex))
        refreshFloors();
    else
        Q_EMIT dayTotalsChanged();
}

void CountingStation::refreshFloors()
{
    // Totals of the day before, or not read yet, would turn a day over or report a capacity
    // wrongly; each link calls again once its totals are read.
    for (const TerminalLink* one : m_links) {
        // One outdated link among those that count for floors holds back the whole update,
        // including dayTotalsChanged. Links that count for no floor are not waited for.
        if (countsForFloors(one->index()) && !one->dayTotalsCurrent())
            return;
    }
    const std::vector<PassageCounts> counted =
        floorPassages(m_settings, m_floorMembership, [this](int terminal, int input) {
            const TerminalLink* one = link(terminal);
            // A terminal without a link adds no passages.
            return one ? one->dayTotal(input) : 0;
        });
    // The update returns the floors that have just reached their capacity; they are recorded
    // before the listeners hear of the new totals.
    recordCapacityReached(m_floorTotals.update(counted, Clock::now()));
    Q_EMIT dayTotalsChanged();
}

// Sets a floor, numbered from 1, to the given number of people; a number outside the list is
// ignored.
void CountingStation::correctOccupancy(int floor, qint64 people)
{
    if (floor < 1 || floor > int(floorTotals().size()))
        return;
    // Read before the correction overwrites it, for the event text: 12 people corrected to 10 is
    // recorded as "von 12 auf 10".
    const qint64 before = floorTotals()[size_t(floor - 1)].raw;
    const std::vector<int> reached = m_floorTotals.correct(floor, people);
    recordFloorEvent(floor, Grund::belegungKorrigiert + QStringLiteral(" von %1 auf %2").arg(before).arg(people));
    // A correction can itself reach the capacity; that event follows the correction that caused
    // it.
    recordCapacityReached(reached);
    Q_EMIT dayTotalsChanged();
}

void CountingStation::recordCapacityReached(const std::vector<int>& floors)
{
    for (int floor : floors) {
        recordFloorEvent(floor, Grund::kapazitaetErreicht +
                                    QStringLiteral(" (%1)").arg(floorTotals()[size_t(floor - 1)].capacity));
    }
}

void CountingStation::recordFloorEvent(int floor, const QString& grund)
{
    // Without an open database the event is dropped, while the floor totals keep their change.
    if (!m_open)
        return;
    QSqlDatabase db = QSqlDatabase::database(stationConnectionName, false);
    insertEvent(db, QStringLiteral("Etage %1").arg(floor), QStringLiteral(""), grund,
                QStringLiteral(" Etagenbelegung "));
}
