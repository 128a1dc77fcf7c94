/*
 * Turns successive state reports of four inputs into passages. Paired inputs go by the chosen
 * method, either to one sequence decoder per door or through the edge rules, where a tie of both
 * beams is dealt with before the inputs are looked at singly. Independent inputs take the edge
 * path under either method. Last states and waiting flags are kept per input, but a single
 * first-edge time serves them all, so the times passed in must come from one clock.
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
    // Only the options change: last states, running waits and an open tie carry over and are
    // finished under the new ones.
    m_options = options;
}

PassageDetector::Outcome PassageDetector::evaluate(int k, int value, bool connected, bool independent, qint64 nowMs)
{
    // Expiry comes before the edge test. With a 500 ms window and a first rise at 1000, the
    // partner's rise at 1499 counts; at 1500 the flag is gone and that rise starts a new wait.
    forgetExpiredWait(nowMs);
    Outcome outcome;
    if (value == m_lastState[k]) {
        holdWhileCovered(k, value, nowMs);
        return outcome;
    }
    // Stored before the connected test, so a beam already covered when the connection comes up is
    // no new rise.
    m_lastState[k] = value;
    if (value != 1 || !connected)
        return outcome;
    outcome.risingEdge = true;
    if (independent) {
        outcome.passages = 1;
    } else if (m_waitForInverse[k]) {
        outcome.passages = 1;
        m_waitForInverse[k] = false;
    } else {
        m_waitForInverse[TerminalProtocol::getInverseInput(k)] = true;
        m_firstEdgeMs = nowMs;
    }
    return outcome;
}

PassageDetector::Outcomes PassageDetector::report(const States& states, bool connected, bool independent, qint64 nowMs)
{
    if (m_options.method == Method::Sequence && !independent)
        return reportSequences(states, connected, nowMs);
    forgetExpiredWait(nowMs);
    Outcomes outcomes;
    for (int pair = 0; pair < 2; ++pair) {
        if (resolveTie(pair, states, connected, outcomes))
            continue;
        const int low = 2 * pair;
        const int high = low + 1;
        if (startsTie(pair, states, connected, independent)) {
            m_tied[pair] = true;
            // evaluate() is skipped for a tied door, so the last states are set here by hand.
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
    // Inserts k once per passage: two passages on input 1 give 1, 1.
    for (int k = 0; k < 4; ++k)
        counted.insert(counted.end(), size_t(outcomes[k].passages), k);
    return counted;
}

PassageDetector::Outcomes PassageDetector::reportSequences(const States& states, bool connected, qint64 nowMs)
{
    Outcomes outcomes;
    for (int k = 0; k < 4; ++k) {
        // Compared before the last state is overwritten. The edge is only reported to the caller;
        // the passages come from the decoder.
        outcomes[k].risingEdge = connected && states[k] == 1 && m_lastState[k] == 0;
        m_lastState[k] = states[k];
    }
    for (int pair = 0; pair < 2; ++pair) {
        const int low = 2 * pair;
        const int high = low + 1;
        const BeamSequenceDecoder::Counts counts =
            m_doors[pair].report(states[low] == 1, states[high] == 1, nowMs, connected);
        outcomes[low].passages = counts.in;
        outcomes[high].passages = counts.out;
    }
    return outcomes;
}

bool PassageDetector::waitingForInverse(int k, qint64 nowMs) const
{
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
    // Taking over the states here keeps the next report from seeing this change again as an edge.
    m_lastState[low] = states[low];
    m_lastState[high] = states[high];
    if (connected)
        outcomes[states[low] == 1 ? low : high].passages = 1;
    return true;
}
