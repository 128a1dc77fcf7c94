#include "core/counting/PassageDetector.h"

#include "core/counting/TerminalProtocol.h"

#include <QTimer>

PassageDetector::PassageDetector(QObject* parent) : QObject(parent), m_tmrResetWaitForInverse(new QTimer(this))
{
    m_tmrResetWaitForInverse->setObjectName(QStringLiteral("tmrResetWaitForInverse"));
    m_tmrResetWaitForInverse->setInterval(resetIntervalMs);
    connect(m_tmrResetWaitForInverse, &QTimer::timeout, this, &PassageDetector::resetWaitForInverse);
}

PassageDetector::Outcome PassageDetector::evaluate(int k, int value, bool connected, bool independent)
{
    Outcome outcome;
    if (value == m_letzterZustand[k])
        return outcome;
    m_letzterZustand[k] = value;
    if (value != 1 || !connected)
        return outcome;
    outcome.risingEdge = true;
    if (independent) {
        outcome.counted = true;
    } else if (m_waitForInverse[k]) {
        outcome.counted = true;
        m_waitForInverse[k] = false;
        m_tmrResetWaitForInverse->stop();
    } else {
        m_waitForInverse[TerminalProtocol::getInverseInput(k)] = true;
        m_tmrResetWaitForInverse->start();
    }
    return outcome;
}

void PassageDetector::resetWaitForInverse()
{
    m_waitForInverse.fill(false);
    m_tmrResetWaitForInverse->stop();
}
