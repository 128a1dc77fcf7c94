/*
 * Runs prepared door traffic against the wall clock and feeds it to one terminal. Doors and mode
 * are set first; start() then either installs inputBits() as the terminal's source, or computes a
 * sorted pulse list that tick() works through. Both modes share m_clock, and tick() ends the run
 * and emits finished().
 */
#include "tools/terminal-sim/DoorPlayer.h"

#include "core/counting/PassageDetector.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int tickMs = 5;

} // namespace

DoorPlayer::DoorPlayer(SimulatedTerminal& terminal, QObject* parent) : QObject(parent), m_terminal(terminal)
{
    m_tick.setInterval(tickMs);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &DoorPlayer::tick);
}

DoorPlayer::~DoorPlayer()
{
    // The source installed by start() captures this, so it must be taken out before the player is
    // gone; the terminal has to outlive the player.
    m_terminal.setInputSource({});
}

void DoorPlayer::addDoor(int pair, std::shared_ptr<const DoorTraffic> traffic)
{
    m_doors.push_back({pair, std::move(traffic)});
}

void DoorPlayer::setPulseMode(bool pulses)
{
    m_pulseMode = pulses;
}

void DoorPlayer::start(double leadInMs)
{
    m_leadInMs = leadInMs;
    m_durationMs = leadInMs;
    for (const Door& door : m_doors)
        m_durationMs = std::max(m_durationMs, leadInMs + door.traffic->timeline().endMs());
    m_finished = false;
    m_pulses.clear();
    m_nextPulse = 0;
    if (m_pulseMode) {
        for (const Door& door : m_doors) {
            const auto doorPulses = pulses(*door.traffic, door.pair);
            m_pulses.insert(m_pulses.end(), doorPulses.begin(), doorPulses.end());
        }
        // The pulses were appended door by door, but tick() walks the list with one index and
        // stops at the first that is not yet due, so they must be in time order.
        std::sort(m_pulses.begin(), m_pulses.end());
        m_terminal.setAnswering(false);
    } else {
        m_terminal.setInputSource([this] { return inputBits(); });
    }
    m_clock.start();
    m_tick.start();
}

bool DoorPlayer::isFinished() const
{
    return m_finished;
}

double DoorPlayer::durationMs() const
{
    return m_durationMs;
}

std::vector<std::pair<double, int>> DoorPlayer::pulses(const DoorTraffic& traffic, int pair)
{
    // The terminal looks at its inputs at every edge; what it counts is what it sends.
    PassageDetector detector;
    std::vector<std::pair<double, int>> result;
    for (const double at : traffic.timeline().changeTimes()) {
        for (const int input : detector.countedInputs(traffic.timeline().inputBits(at, pair), std::llround(at)))
            result.emplace_back(at, input);
    }
    return result;
}

quint8 DoorPlayer::inputBits() const
{
    const double at = trafficMs();
    quint8 bits = 0;
    for (const Door& door : m_doors)
        bits |= door.traffic->timeline().inputBits(at, door.pair);
    return bits;
}

double DoorPlayer::trafficMs() const
{
    // Negative during the lead-in: 500 ms after start(2000) this gives -1500.
    return double(m_clock.nsecsElapsed()) / 1e6 - m_leadInMs;
}

void DoorPlayer::tick()
{
    const double now = trafficMs();
    // A late tick sends all pulses that have come due since the previous one.
    while (m_nextPulse < m_pulses.size() && m_pulses[m_nextPulse].first <= now) {
        m_terminal.sendRaw(QByteArray::number(m_pulses[m_nextPulse].second + 1));
        ++m_nextPulse;
    }
    if (now + m_leadInMs >= m_durationMs && m_nextPulse == m_pulses.size()) {
        m_tick.stop();
        // Set before the signal so that a slot asking isFinished() gets true.
        m_finished = true;
        Q_EMIT finished();
    }
}
