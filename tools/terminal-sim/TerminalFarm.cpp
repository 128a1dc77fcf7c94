/*
 * Generates random two-input passages over a row of simulated terminals and counts what a station
 * should have counted. A 10 ms timer calls generateDue(), which works out how many passages are
 * owed and gives free pairs to startPassage(). The terminal's callback and a pause timer then lead
 * to releasePair(), which frees the pair. startPassage() and releasePair() change m_pairBusy and
 * m_busyPairs together, so checkFinished() can tell from the number alone that no passage is under
 * way.
 */
#include "tools/terminal-sim/TerminalFarm.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int tickMs = 10;

} // namespace

TerminalFarm::TerminalFarm(int terminals, const QHostAddress& firstAddress, int pairsPerTerminal, QObject* parent)
    : QObject(parent), m_pairsPerTerminal(std::clamp(pairsPerTerminal, 1, maxPairsPerTerminal)),
      m_random(QRandomGenerator::securelySeeded())
{
    for (int i = 0; i < terminals; ++i)
        m_terminals.push_back(std::make_unique<SimulatedTerminal>(addressAt(firstAddress, i)));
    // Busy flags exist only for the pairs that get random passages, but counts cover all four
    // inputs. With one pair per terminal the report still lists inputs 2 and 3, with 0.
    m_pairBusy.assign(size_t(terminals) * size_t(m_pairsPerTerminal), false);
    m_counts.assign(size_t(terminals) * inputsPerTerminal, 0);
    m_tick.setInterval(tickMs);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &TerminalFarm::generateDue);
}

TerminalFarm::~TerminalFarm() = default;

QHostAddress TerminalFarm::addressAt(const QHostAddress& firstAddress, int index)
{
    return QHostAddress(firstAddress.toIPv4Address() + quint32(index));
}

bool TerminalFarm::listen()
{
    for (const auto& terminal : m_terminals) {
        if (!terminal->listen()) {
            close();
            return false;
        }
    }
    return true;
}

void TerminalFarm::close()
{
    for (const auto& terminal : m_terminals)
        terminal->close();
}

int TerminalFarm::terminalCount() const
{
    return int(m_terminals.size());
}

SimulatedTerminal* TerminalFarm::terminal(int index) const
{
    return index >= 0 && index < terminalCount() ? m_terminals[size_t(index)].get() : nullptr;
}

void TerminalFarm::setTiming(const Timing& timing)
{
    m_timing = timing;
}

TerminalFarm::Timing TerminalFarm::timing() const
{
    return m_timing;
}

void TerminalFarm::setIndependentInputs(bool independent)
{
    m_independent = independent;
}

void TerminalFarm::setSeed(quint32 seed)
{
    m_random.seed(seed);
}

double TerminalFarm::capacity() const
{
    // With the default timing a pair is taken for 100 + 150 + 100 = 350 ms, so one terminal with
    // two pairs carries 2 * 1000 / 350, about 5.7 passages per second.
    return double(m_pairBusy.size()) * 1000.0 / m_timing.busyMs();
}

void TerminalFarm::start(double passagesPerSecond, qint64 maxPassages)
{
    if (passagesPerSecond <= 0)
        return;
    m_rate = passagesPerSecond;
    m_limit = maxPassages;
    // m_started goes on counting across runs. Its value at the start lets generateDue() measure
    // rate and limit against this run alone.
    m_startedAtRun = m_started;
    m_running = true;
    m_since.start();
    m_tick.start();
}

void TerminalFarm::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_tick.stop();
    // Told from the event loop, so a caller can connect to finished() right after stop().
    QMetaObject::invokeMethod(this, &TerminalFarm::checkFinished, Qt::QueuedConnection);
}

bool TerminalFarm::running() const
{
    return m_running;
}

bool TerminalFarm::idle() const
{
    return m_busyPairs == 0;
}

qint64 TerminalFarm::passagesStarted() const
{
    return m_started;
}

qint64 TerminalFarm::generatedCount(int terminalIndex, int input) const
{
    if (terminalIndex < 0 || terminalIndex >= terminalCount() || input < 0 || input >= inputsPerTerminal)
        return 0;
    return m_counts[size_t(terminalIndex * inputsPerTerminal + input)];
}

qint64 TerminalFarm::generatedTotal() const
{
    qint64 total = 0;
    for (const qint64 count : m_counts)
        total += count;
    return total;
}

QByteArray TerminalFarm::report() const
{
    QByteArray text;
    for (int t = 0; t < terminalCount(); ++t) {
        for (int input = 0; input < inputsPerTerminal; ++input)
            text += QByteArray::number(t) + ' ' + QByteArray::number(input) + ' ' +
                    QByteArray::number(generatedCount(t, input)) + '\n';
    }
    return text;
}

void TerminalFarm::generateDue()
{
    // The debt comes from the whole elapsed time, not from the tick, so late ticks are made up
    // for. At 5 per second, 5 are due after 1000 ms; with 3 started 2 remain, and a limit of 4
    // cuts that to 1.
    const auto dueByNow = qint64(std::floor(m_rate * double(m_since.elapsed()) / 1000.0));
    qint64 due = dueByNow - (m_started - m_startedAtRun);
    if (m_limit > 0)
        due = std::min(due, m_limit - (m_started - m_startedAtRun));
    std::vector<int> freePairs;
    for (size_t pair = 0; pair < m_pairBusy.size(); ++pair) {
        if (!m_pairBusy[pair])
            freePairs.push_back(int(pair));
    }
    // A passage that finds every pair busy waits for the next tick.
    while (due > 0 && !freePairs.empty()) {
        const auto pick = size_t(m_random.bounded(quint32(freePairs.size())));
        startPassage(freePairs[pick]);
        // Without this, one tick could start two passages on the same pair.
        freePairs.erase(freePairs.begin() + qsizetype(pick));
        --due;
    }
    if (m_limit > 0 && m_started - m_startedAtRun >= m_limit)
        stop();
}

void TerminalFarm::startPassage(int pair)
{
    // With two pairs per terminal, pair 5 is on terminal 5 / 2 = 2 and begins at input (5 % 2) * 2
    // = 2. Walked forward, input 3 rises second and m_counts[2 * 4 + 3] goes up.
    const int terminalIndex = pair / m_pairsPerTerminal;
    const int firstOfPair = (pair % m_pairsPerTerminal) * 2;
    const bool forward = m_random.bounded(2) == 0;
    const int first = forward ? firstOfPair : firstOfPair + 1;
    const int second = forward ? firstOfPair + 1 : firstOfPair;

    m_pairBusy[size_t(pair)] = true;
    ++m_busyPairs;
    ++m_started;
    m_counts[size_t(terminalIndex * inputsPerTerminal + second)]++;
    if (m_independent)
        m_counts[size_t(terminalIndex * inputsPerTerminal + first)]++;
    // The pair is free only a pause after its inputs really fell, however late the timers ran.
    m_terminals[size_t(terminalIndex)]->passage(first, second, m_timing.riseGapMs, m_timing.holdMs, [this, pair] {
        QTimer::singleShot(m_timing.pauseMs, Qt::PreciseTimer, this, [this, pair] { releasePair(pair); });
    });
    Q_EMIT passageStarted(terminalIndex, first, second);
}

void TerminalFarm::releasePair(int pair)
{
    // The pair is freed before the check, because after stop() the last release is what lets
    // finished() go out.
    m_pairBusy[size_t(pair)] = false;
    --m_busyPairs;
    checkFinished();
}

void TerminalFarm::checkFinished()
{
    if (!m_running && m_busyPairs == 0)
        Q_EMIT finished();
}
