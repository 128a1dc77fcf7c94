/*
 * Turns input states into rising edges and counts, where a count needs either independent inputs
 * or a partner that rose first. evaluate handles one input; report drives it for all four and puts
 * the tie handling of each door in front; countedInputs is report for packed bits. The four
 * waiting flags share one start time, m_firstEdgeMs, so a first edge at one door also prolongs a
 * wait at the other.
 */
#include "core/counting/PassageDetector.h"

#include "core/counting/TerminalProtocol.h"

PassageDetector::PassageDetector() : PassageDetector(Options{}) {}

PassageDetector::PassageDetector(const Options& options) : m_options(options) {}

const PassageDetector::Options& PassageDetector::options() const
{
    return m_options;
}

void PassageDetector::setOptions(const Options& options)
{
    // A running wait or tie is kept, and the wait is measured against the new window from the next
    // call on.
    m_options = options;
}

PassageDetector::Outcome PassageDetector::evaluate(int k, int value, bool connected, bool independent, qint64 nowMs)
{
    forgetExpiredWait(nowMs);
    Outcome outcome;
    if (value == m_lastState[k]) {
        holdWhileCovered(k, value, nowMs);
        return outcome;
    }
    m_lastState[k] = value;
    // m_lastState is updated before this test, so a beam covered while disconnected is no new edge
    // once the connection is there.
    if (value != 1 || !connected)
        return outcome;
    outcome.risingEdge = true;
    if (independent) {
        outcome.counted = true;
    } else if (m_waitForInverse[k]) {
        outcome.counted = true;
        m_waitForInverse[k] = false;
    } else {
        m_waitForInverse[TerminalProtocol::getInverseInput(k)] = true;
        // Input 0 rising at 1000 and input 2 at 1300 leave 1300 here, so input 1 can still count
        // at 1799.
        m_firstEdgeMs = nowMs;
    }
    return outcome;
}

PassageDetector::Outcomes PassageDetector::report(const States& states, bool connected, bool independent, qint64 nowMs)
{
    // Needed before startsTie, where an expired flag would otherwise rule out a tie.
    forgetExpiredWait(nowMs);
    Outcomes outcomes;
    for (int pair = 0; pair < 2; ++pair) {
        if (resolveTie(pair, states, connected, outcomes))
            continue;
        const int low = 2 * pair;
        const int high = low + 1;
        if (startsTie(pair, states, connected, independent)) {
            m_tied[pair] = true;
            m_lastState[low] = m_lastState[high] = 1;
            outcomes[low].risingEdge = outcomes[high].risingEdge = true;
            continue;
        }
        for (const int k : {low, high})
            outcomes[k] = evaluate(k, states[k], connected, independent, nowMs);
    }
    return outcomes;
}

std::vector<int> PassageDetector::countedInputs(quint8 bits, qint64 nowMs)
{
    States states{};
    for (int k = 0; k < 4; ++k)
        states[k] = (bits >> k) & 1;
    const Outcomes outcomes = report(states, true, false, nowMs);
    std::vector<int> counted;
    for (int k = 0; k < 4; ++k) {
        if (outcomes[k].counted)
            counted.push_back(k);
    }
    return counted;
}

bool PassageDetector::waitingForInverse(int k, qint64 nowMs) const
{
    // Checks the window itself, since an expired flag stays set until the next report clears it.
    return m_waitForInverse[k] && nowMs - m_firstEdgeMs < m_options.windowMs;
}

void PassageDetector::forgetExpiredWait(qint64 nowMs)
{
    if (nowMs - m_firstEdgeMs >= m_options.windowMs)
        m_waitForInverse.fill(false);
}

// Input k still covered while its partner waits for it: k was the first beam and the person is
// still in it, so the wait starts again.
void PassageDetector::holdWhileCovered(int k, int value, qint64 nowMs)
{
    if (m_options.holdWhileCovered && value == 1 && m_waitForInverse[TerminalProtocol::getInverseInput(k)])
        m_firstEdgeMs = nowMs;
}

bool PassageDetector::startsTie(int pair, const States& states, bool connected, bool independent) const
{
    const int low = 2 * pair;
    const int high = low + 1;
    return m_options.orderByClearing && connected && !independent && m_lastState[low] == 0 && m_lastState[high] == 0 &&
           states[low] == 1 && states[high] == 1 && !m_waitForInverse[low] && !m_waitForInverse[high];
}

// A tie ends when a beam clears: the one still covered is the second beam and counts. When both
// clear together the order is unknown and the count goes where the plain rule puts it.
bool PassageDetector::resolveTie(int pair, const States& states, bool connected, Outcomes& outcomes)
{
    if (!m_tied[pair])
        return false;
    const int low = 2 * pair;
    const int high = low + 1;
    if (states[low] == 1 && states[high] == 1)
        return true;
    m_tied[pair] = false;
    m_lastState[low] = states[low];
    m_lastState[high] = states[high];
    // risingEdge stays false, as both edges were given out when the tie began. Without a
    // connection the tie ends with no count.
    if (connected)
        outcomes[states[low] == 1 ? low : high].counted = true;
    return true;
}
