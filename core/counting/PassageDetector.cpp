#include "core/counting/PassageDetector.h"

#include "core/counting/TerminalProtocol.h"

PassageDetector::Outcome PassageDetector::evaluate(int k, int value, bool connected, bool independent, qint64 nowMs)
{
    forgetExpiredWait(nowMs);
    Outcome outcome;
    if (value == m_lastState[k])
        return outcome;
    m_lastState[k] = value;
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
        m_firstEdgeMs = nowMs;
    }
    return outcome;
}

bool PassageDetector::waitingForInverse(int k, qint64 nowMs) const
{
    return m_waitForInverse[k] && nowMs - m_firstEdgeMs < resetIntervalMs;
}

void PassageDetector::forgetExpiredWait(qint64 nowMs)
{
    if (nowMs - m_firstEdgeMs >= resetIntervalMs)
        m_waitForInverse.fill(false);
}
