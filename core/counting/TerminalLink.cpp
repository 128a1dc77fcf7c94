/*
 * Runs the connection to one terminal: it polls the input states over TCP, turns the answers into
 * passages and hands these to the database writer. start() applies the pairing options and
 * connects; the terminal is online once both sockets are connected. The refresh timer keeps things
 * going: it reloads day totals, reconnects after a loss, pings the host and restarts stopped
 * watchdogs. Totals are loaded by a job of the writer and then raised by each committed passage.
 * m_wantsConnection tells a closing asked for from a loss.
 */
#include "core/counting/TerminalLink.h"

#include "core/counting/CountingSpanRecorder.h"
#include "core/counting/HourlyRecorder.h"
#include "core/counting/PhasedTimer.h"
#include "core/counting/Pinger.h"
#include "core/counting/SabotageWatch.h"
#include "core/counting/TerminalProtocol.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "core/support/Logs.h"
#include "core/support/TextChecks.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>
#include <initializer_list>

namespace {

// Watchdog intervals of inputs 0..3: a pair's second input waits ten seconds longer.
constexpr std::array<int, 4> watchdogIntervalsMs = {30 * 60 * 1000, (30 * 60 + 10) * 1000, 30 * 60 * 1000,
                                                    (30 * 60 + 10) * 1000};

// Terminals started together would all poll in the same instant and their answers queue behind
// each other: terminal i's timers fire at a share of the interval that the golden ratio spreads
// evenly for any number of terminals.
int phaseMs(int index, int intervalMs)
{
    constexpr double goldenFraction = 0.6180339887498949;
    // The part after the decimal point is the share, from 0 to just below 1. With an interval of
    // 1000 ms, terminals 0, 1, 2 and 3 get the phases 0, 618, 236 and 854.
    const double share = index * goldenFraction - std::floor(index * goldenFraction);
    return int(share * intervalMs);
}

// More than a terminal ever sends between two polls.
constexpr qint64 maxBlockBytes = 16384;

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int synchronizeIntervalMs(const StationSettings& settings)
{
    return settings.synchronizeIntervalMinutes() * 60 * 1000;
}

} // namespace

// Opens no connection, which is left to start(), but asks for the day totals at once. Until the
// first connection the terminal counts as offline since this moment.
TerminalLink::TerminalLink(int index, StationSettings& settings, QObject* parent)
    : QObject(parent), m_index(index), m_settings(settings), m_address(settings.terminal(index).address),
      m_offlineSinceMs(Clock::nowMs()), m_socketInput(new QTcpSocket(this)), m_socketIP(new QTcpSocket(this)),
      m_sabotage(new SabotageWatch(this)), m_writer(stationWriter()),
      m_spans(new CountingSpanRecorder(
          m_writer, [this] { return terminalName(); }, this))
{
    setObjectName(QStringLiteral("TerminalLink_%1").arg(index));
    m_socketInput->setObjectName(QStringLiteral("socketInput"));
    m_socketIP->setObjectName(QStringLiteral("socketIP"));
    createTimers();
    setPinger(new Pinger);
    connect(m_socketInput, &QTcpSocket::readyRead, this, &TerminalLink::dataArrival);
    // Nothing the terminal sends on its second connection is used; kept, it would grow without end.
    connect(m_socketIP, &QTcpSocket::readyRead, this, [this] { m_socketIP->skip(m_socketIP->bytesAvailable()); });
    for (QTcpSocket* socket : {m_socketInput, m_socketIP}) {
        connect(socket, &QTcpSocket::connected, this, &TerminalLink::socketConnected);
        connect(socket, &QTcpSocket::errorOccurred, this, &TerminalLink::connectionLost);
        connect(socket, &QTcpSocket::disconnected, this, &TerminalLink::connectionLost);
    }
    reloadDayTotals();
    connect(m_sabotage, &SabotageWatch::attemptStarted, this, [this](int k) {
        recordInputEvent(k, Grund::sabotageGestartet, QStringLiteral(" Private Sub tmrSabotage_Timer "));
        Q_EMIT sabotageStarted(k);
    });
    connect(m_sabotage, &SabotageWatch::attemptStopped, this, [this](int k) {
        recordInputEvent(k, Grund::sabotageGestoppt, QStringLiteral(" Public Sub zaehle "));
        Q_EMIT sabotageStopped(k);
    });
}

TerminalLink::~TerminalLink() = default;

void TerminalLink::createTimers()
{
    const auto makeTimer = [this](const QString& name, int intervalMs) {
        auto* timer = new QTimer(this);
        timer->setObjectName(name);
        timer->setInterval(intervalMs);
        return timer;
    };
    const auto makePhasedTimer = [this](const QString& name, int intervalMs) {
        auto* timer = new PhasedTimer(phaseMs(m_index, intervalMs), intervalMs, this);
        timer->setObjectName(name);
        return timer;
    };
    m_pollTimer = makePhasedTimer(QStringLiteral("tmrZaehler"), pollIntervalMs);
    m_refreshTimer = makePhasedTimer(QStringLiteral("tmrRefresh"), refreshIntervalMs);
    m_synchronizeTimer = makeTimer(QStringLiteral("tmrSynchronize"), synchronizeIntervalMs(m_settings));
    connect(m_pollTimer, &QTimer::timeout, this, &TerminalLink::pollTick);
    connect(m_refreshTimer, &QTimer::timeout, this, &TerminalLink::refreshTick);
    connect(m_synchronizeTimer, &QTimer::timeout, this, &TerminalLink::synchronizeTick);
    for (int k = 0; k < inputsPerTerminal; ++k) {
        QTimer* watchdog = makeTimer(QStringLiteral("tmrControlInput_%1").arg(k), watchdogIntervalsMs[k]);
        // An edge or pulse stops the watchdog and a later refreshTick() starts it from zero, so it
        // fires only after its whole interval without one. It stops itself and leaves the restart
        // to refreshTick() too.
        connect(watchdog, &QTimer::timeout, this, [this, k] {
            setInputStatus(k, InputStatus::Inactive);
            m_watchdogs[k]->stop();
        });
        m_watchdogs[k] = watchdog;
    }
}

// Takes ownership of the new pinger and deletes the old one at once, so it must not be called from
// a signal of the old one. The signals are connected here again for each pinger.
void TerminalLink::setPinger(Pinger* pinger)
{
    delete m_pinger;
    m_pinger = pinger;
    m_pinger->setParent(this);
    connect(m_pinger, &Pinger::finished, this, [this](int status, int) { echoFinished(status); });
    connect(m_pinger, &Pinger::hostNotFound, this, &TerminalLink::hostNotFound);
}

TerminalLink::AddressCheck TerminalLink::checkAddress(const QString& text)
{
    if (!isIPText(text))
        return AddressCheck::NotAnAddress;
    // What the socket layer can connect to: dotted IPv4, not broadcast, multicast or "any".
    QHostAddress address;
    if (!address.setAddress(text.trimmed()) || address.protocol() != QAbstractSocket::IPv4Protocol ||
        address.isBroadcast() || address.isMulticast() || address == QHostAddress(QHostAddress::AnyIPv4))
        return AddressCheck::NotConnectable;
    return AddressCheck::Accepted;
}

TerminalLink::AddressCheck TerminalLink::start()
{
    // Options and address are read anew, so settings changed since the last start take effect
    // here. An address that is no IP text returns before any timer starts.
    applyPairingSettings();
    m_address = settingsAddress();
    if (!isIPText(m_address))
        return AddressCheck::NotAnAddress;
    const AddressCheck check = connectTo(m_address);
    m_pollTimer->startOnSlot();
    if (m_settings.sabotageEnabled())
        m_sabotage->setSabotageSeconds(m_settings.sabotageSeconds());
    return check;
}

TerminalLink::AddressCheck TerminalLink::connectTo(const QString& address)
{
    // A refused address still replaces m_address and ends the old connection, but the settings
    // keep the former one. An accepted address is saved before the connection is tried.
    m_address = address;
    const AddressCheck check = checkAddress(address);
    if (check != AddressCheck::Accepted) {
        disconnectFromTerminal();
        return check;
    }
    m_settings.setTerminalAddress(m_index, address);
    m_settings.save();
    reconnect();
    return check;
}

void TerminalLink::reconnect()
{
    const QString host = m_address.trimmed();
    // Closing the old connections is no loss to report.
    m_wantsConnection = false;
    // abort() can emit disconnected() within the call, so connectionLost() may run right here and
    // has to find the flag down.
    m_socketInput->abort();
    m_socketIP->abort();
    m_wantsConnection = true;
    // Leaving Offline matters: connectionLost() ignores a terminal that is Offline already. From
    // Connecting, a failed attempt leads back to Offline, and the next refreshTick() tries again.
    setState(State::Connecting);
    // Unbuffered: a poll goes out in the write call itself, not one event-loop round later.
    m_socketInput->connectToHost(host, TerminalProtocol::inputPort, QIODevice::ReadWrite | QIODevice::Unbuffered);
    m_socketIP->connectToHost(host, TerminalProtocol::secondPort);
    setTimersRunning(true);
}

void TerminalLink::disconnectFromTerminal()
{
    m_wantsConnection = false;
    m_socketIP->abort();
    m_socketInput->abort();
    setTimersRunning(false);
    // Disconnected is a state of rest: refreshTick() reconnects only from Offline, and
    // echoFinished() drops echoes while no connection is wanted.
    setState(State::Disconnected);
    setAllInputs(InputStatus::Offline);
}

void TerminalLink::setTimersRunning(bool running)
{
    if (!running) {
        for (QTimer* timer : std::initializer_list<QTimer*>{m_pollTimer, m_refreshTimer, m_watchdogs[0], m_watchdogs[1],
                                                            m_synchronizeTimer})
            timer->stop();
        return;
    }
    // start() begins a running watchdog's wait again, whereas startOnSlot() keeps the slot a timer
    // waits for. A reconnect from within refreshTick() therefore leaves the rhythm of polls and
    // refreshes as it was.
    m_watchdogs[0]->start();
    m_watchdogs[1]->start();
    m_pollTimer->startOnSlot();
    m_refreshTimer->startOnSlot();
    startSynchronizeTimer();
}

void TerminalLink::startSynchronizeTimer()
{
    // Terminals take their turns spread over the interval instead of all at the same moment.
    const qint64 interval = synchronizeIntervalMs(m_settings);
    const int count = qMax(1, m_settings.terminalCount());
    // With 60 minutes and four terminals, index 0 first waits 15 minutes and index 3 the full 60.
    // The 64-bit interval keeps the product from overflowing, and a count of at least 1 rules out
    // a division by zero.
    m_synchronizeTimer->start(static_cast<int>(interval * (m_index % count + 1) / count));
}

void TerminalLink::socketConnected()
{
    // Each poll must leave at once: held back and merged requests would be answered late and
    // merged, and only the first byte of an answer counts.
    m_socketInput->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The sockets connect in either order: the call for the first one ends here, the call for the
    // second brings the terminal online.
    if (m_socketInput->state() != QAbstractSocket::ConnectedState ||
        m_socketIP->state() != QAbstractSocket::ConnectedState)
        return;
    setState(State::Online);
    setAllInputs(InputStatus::Online);
}

void TerminalLink::connectionLost()
{
    // One loss can be reported several times, by the error and disconnect signals of both sockets.
    // The first call moves the state to Offline and the others end here.
    if (!m_wantsConnection || m_state == State::Offline)
        return;
    const bool wasOnline = m_state == State::Online;
    setState(State::Offline);
    if (wasOnline)
        setAllInputs(InputStatus::Offline);
}

void TerminalLink::pausePolling()
{
    m_pollTimer->stop();
}

void TerminalLink::resumePolling()
{
    m_pollTimer->startOnSlot();
}

void TerminalLink::setState(State state)
{
    if (state == m_state)
        return;
    // The time is set only on leaving Online, so going from Offline to Connecting and back keeps
    // the moment of the first loss. -1 stands for online and makes offlineSince() return an
    // invalid time.
    if (state == State::Online)
        m_offlineSinceMs = -1;
    else if (m_state == State::Online)
        m_offlineSinceMs = Clock::nowMs();
    m_state = state;
    m_spans->setOnline(state == State::Online);
    Q_EMIT stateChanged(state);
}

void TerminalLink::setAllInputs(InputStatus status)
{
    for (int k = 0; k < inputsPerTerminal; ++k)
        setInputStatus(k, status);
}

QString TerminalLink::settingsAddress() const
{
    return m_settings.terminal(m_index).address;
}

QString TerminalLink::inputName(int k) const
{
    return m_settings.terminal(m_index).inputNames[k];
}

QString TerminalLink::terminalName() const
{
    return m_settings.terminal(m_index).name;
}

int TerminalLink::units() const
{
    // Settings outside the range are pulled to the nearer limit, so 0 units count as 1.
    return std::clamp<int>(m_settings.terminal(m_index).units, 1, inputsPerTerminal);
}

bool TerminalLink::sabotageRunning(int k) const
{
    // The range test has to come first: running() indexes an array of two entries without a check
    // of its own.
    return k < SabotageWatch::watchedInputs && m_sabotage->running(k);
}

void TerminalLink::pollTick()
{
    if (m_socketInput->state() != QAbstractSocket::ConnectedState)
        return;
    // Both requests leave in one write, since the socket is unbuffered. Only the input connection
    // is needed, so polling can begin before the second socket is up.
    QByteArray request;
    if (m_settings.sabotageEnabled())
        request.append(TerminalProtocol::sabotageRequest);
    request.append(TerminalProtocol::pollRequest);
    m_socketInput->write(request);
}

QDateTime TerminalLink::offlineSince() const
{
    return m_offlineSinceMs < 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(m_offlineSinceMs);
}

QDateTime TerminalLink::lastAnswer() const
{
    return m_lastAnswerMs < 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(m_lastAnswerMs);
}

void TerminalLink::dataArrival()
{
    // One read of whatever has arrived; readAll() would read once more only to hear there is no more.
    const QByteArray block = m_socketInput->read(maxBlockBytes);
    m_lastAnswerMs = Clock::nowMs();
    // Two ways of counting: either the block carries the beam states and the detector decides, or
    // each block read is one passage of input 0 and its pulse number, counted from 1, only stops a
    // watchdog.
    if (m_settings.countsInputStates()) {
        if (const auto bits = TerminalProtocol::stateBits(block))
            countStates(*bits, m_lastAnswerMs);
        return;
    }
    recordPassage(inputName(0));
    const int n = TerminalProtocol::pulseInputNumber(block);
    if (n >= 1 && n <= inputsPerTerminal)
        m_watchdogs[n - 1]->stop();
}

void TerminalLink::applyPairingSettings()
{
    // The window is not among the settings read here and keeps its default of 500 ms.
    PassageDetector::Options options;
    options.method = m_settings.countingMethod();
    options.holdWhileCovered = m_settings.pairingHoldsWhileCovered();
    options.orderByClearing = m_settings.pairingOrdersByClearing();
    m_detector.setOptions(options);
}

void TerminalLink::countStates(const PassageDetector::States& states, qint64 now)
{
    const bool independent = m_settings.terminal(m_index).independentInputs;
    // Passing m_wantsConnection rather than the online state lets answers count while the second
    // socket is still connecting.
    const auto outcomes = m_detector.report(states, m_wantsConnection, independent, now);
    for (int k = 0; k < inputsPerTerminal; ++k) {
        if (m_settings.sabotageEnabled() && k < SabotageWatch::watchedInputs)
            m_sabotage->step(k, states[k], now);
        for (int passage = 0; passage < outcomes[k].passages; ++passage)
            countInput(k);
        // A rise stops the watchdog even when it books no passage, as the first beam of a pair
        // does.
        if (outcomes[k].risingEdge)
            m_watchdogs[k]->stop();
    }
}

void TerminalLink::countInput(int k)
{
    // The lamp first: it does not wait for the passage's commit.
    flash(k + 1, 1);
    recordPassage(inputName(k));
    setInputStatus(k, InputStatus::Online);
}

void TerminalLink::recordPassage(const QString& name)
{
    // One time serves both the check and the record, so a passage at the end of the counting day
    // cannot pass the check and be stored with a later time.
    const QDateTime now = Clock::nowAtLocalOffset();
    if (!m_settings.countingDay().contains(now)) {
        setInputStatus(1, InputStatus::Inactive);
        return;
    }
    // The totals stay as they are here; they rise in passageWritten() after the commit.
    m_writer->addPassage({terminalName(), name, now});
    Q_EMIT passageCounted(name);
}

void TerminalLink::setInputStatus(int k, InputStatus status)
{
    const bool changed = m_inputStatus[k] != status;
    m_inputStatus[k] = status;
    Q_EMIT inputChanged(k);
    // A passage sets the status it has already; only its committed count changes the totals.
    if (changed)
        Q_EMIT dayTotalsChanged();
}

QStringList TerminalLink::totalsKey() const
{
    // The terminal's name is entry 0 and input k's name entry k + 1. isOwnTotal() and the loading
    // job rely on this order.
    QStringList key{terminalName()};
    for (int k = 0; k < inputsPerTerminal; ++k)
        key << inputName(k);
    return key;
}

bool TerminalLink::isOwnTotal(const QString& terminal, int k, const QDateTime& time) const
{
    // m_totalRanges is tested first because m_totalsKey is filled together with it and has no
    // entries to index before the first load. Comparing the present input name with the loaded one
    // keeps passages off a total whose input has been renamed since.
    return m_totalRanges && sameName(terminal, m_totalsKey[0]) && sameName(inputName(k), m_totalsKey[k + 1]) &&
           ((*m_totalRanges)[0].covers(time) || (*m_totalRanges)[1].covers(time));
}

// Every committed passage of this terminal's name adds to the totals in memory: no query per label.
void TerminalLink::passageWritten(const DatabaseWriter::Passage& passage)
{
    bool changed = false;
    // The loop goes on after a match: inputs of the same name load the same total, so a passage
    // has to raise each of them.
    for (int k = 0; k < inputsPerTerminal; ++k) {
        if (isOwnTotal(passage.terminal, k, passage.time) && sameName(passage.input, m_totalsKey[k + 1])) {
            ++m_dayTotals[k];
            changed = true;
            Q_EMIT inputChanged(k);
        }
    }
    if (changed)
        Q_EMIT dayTotalsChanged();
}

void TerminalLink::reloadDayTotals()
{
    const QDateTime now = Clock::now();
    const CountingDay day = m_settings.countingDay();
    const QStringList key = totalsKey();
    // A changed name or date range makes the totals in memory belong to something else, so they
    // are loaded whatever the version says. Otherwise an unchanged version saves the queries,
    // except for -1, which does not count as unchanged.
    const bool force = key != m_totalsKey || !m_totalRanges || *m_totalRanges != day.totalRanges(now);
    // Read before the totals, so that a change in between only costs one more reload.
    const qint64 version = m_writer->dataVersion();
    if (!force && version != -1 && version == m_dataVersion)
        return;
    m_writer->run(
        [key, day, now, version](QSqlDatabase& db) -> QVariant {
            HourlyRecorder recorder(db);
            // The job works on copies and leaves the link's members alone. Its list holds the
            // version, the names, the time and then one total per input, null for a failed query;
            // applyDayTotals() reads it by position.
            QVariantList loaded{version, key, QVariant::fromValue(now)};
            for (int k = 0; k < inputsPerTerminal; ++k) {
                const auto total = recorder.dayTotal(key[0], key[k + 1], day, now);
                loaded << (total ? QVariant(*total) : QVariant());
            }
            return loaded;
        },
        this, [this](const QVariant& loaded) { applyDayTotals(loaded); });
}

bool TerminalLink::dayTotalsCurrent() const
{
    return m_totalRanges && *m_totalRanges == m_settings.countingDay().currentRanges();
}

void TerminalLink::applyDayTotals(const QVariant& loaded)
{
    const QVariantList values = loaded.toList();
    // Without a result the old version, names and totals stay, so the next refreshTick() judges by
    // them again.
    if (values.isEmpty())
        return;
    m_dataVersion = values[0].toLongLong();
    m_totalsKey = values[1].toStringList();
    // Renewed with each load, because the route depends on the terminal name the totals were read
    // for.
    m_writer->routePassages(this, m_totalsKey[0],
                            [this](const DatabaseWriter::Passage& passage) { passageWritten(passage); });
    // Worked out for the time the job read, not for now: totals read just before the counting day
    // changes then do not pass as those of the new day.
    m_totalRanges = m_settings.countingDay().totalRanges(values[2].toDateTime());
    for (int k = 0; k < inputsPerTerminal; ++k) {
        // A failed query leaves the input's last known total standing.
        if (!values[3 + k].isNull())
            m_dayTotals[k] = values[3 + k].toInt();
        Q_EMIT inputChanged(k);
    }
    Q_EMIT dayTotalsChanged();
}

void TerminalLink::flash(int output, int times)
{
    if (m_socketInput->state() == QAbstractSocket::ConnectedState)
        m_socketInput->write(TerminalProtocol::flashCommand(output, times));
}

void TerminalLink::refreshTick()
{
    reloadDayTotals();
    // Only Offline is retried here. An Unreachable terminal comes back through a successful echo
    // in echoFinished(), which is why the ping goes out whatever the state.
    if (m_state == State::Offline)
        reconnect();
    m_pinger->ping(m_address.trimmed());
    if (!isOnline())
        return;
    for (QTimer* watchdog : m_watchdogs) {
        // Starting a running watchdog would begin its wait again at every refresh, so only stopped
        // ones are started.
        if (!watchdog->isActive())
            watchdog->start();
    }
}

void TerminalLink::synchronizeTick()
{
    // The first wait was only this terminal's share; from here on the full interval applies.
    // Reading it at each tick lets a changed setting take hold.
    m_synchronizeTimer->setInterval(synchronizeIntervalMs(m_settings));
    Q_EMIT synchronizationWanted(m_address);
}

void TerminalLink::echoFinished(int status)
{
    // An answer that arrives after a disconnect concerns no connection any more.
    if (!m_wantsConnection)
        return;
    if (status == 0) {
        // Echoes move the state only between Online and Unreachable: a success reconnects an
        // Unreachable terminal, a failure marks an Online one. Offline and Connecting are left to
        // the sockets and refreshTick().
        if (m_state == State::Unreachable)
            reconnect();
        return;
    }
    if (m_state == State::Online)
        markUnreachable();
}

void TerminalLink::markUnreachable()
{
    // The state leaves Online first, so further failed pings do not come here again and an outage
    // gives one entry, in the event table or in the error log.
    setState(State::Unreachable);
    setAllInputs(InputStatus::Offline);
    if (m_settings.sabotageEnabled()) {
        m_writer->addEvent(m_address, QStringLiteral(""), Grund::verbindungGetrennt,
                           QStringLiteral(" Private Sub pingIt "));
    } else {
        writeErrorLog(QStringLiteral("IP Adresse ") + m_address + QStringLiteral(" nicht verfügbar"));
    }
}

void TerminalLink::recordInputEvent(int k, const QString& grund, const QString& location)
{
    m_writer->addEvent(terminalName(), inputName(k), grund, location);
}
