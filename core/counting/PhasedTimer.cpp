/*
 * While on slots, re-arms a QTimer after each timeout with the time left to the next slot, so
 * delays do not add up.
 */
#include "core/counting/PhasedTimer.h"

#include <chrono>

PhasedTimer::PhasedTimer(int phaseMs, int intervalMs, QObject* parent)
    : QTimer(parent), m_phaseMs(phaseMs % intervalMs), m_intervalMs(intervalMs)
{
    setTimerType(Qt::PreciseTimer);
    setInterval(intervalMs);
    // Connected first, so the next slot is set before the handlers do their work.
    connect(this, &QTimer::timeout, this, &PhasedTimer::keepOnSlot);
}

void PhasedTimer::startOnSlot()
{
    if (isActive() && m_onSlots)
        return;
    m_onSlots = true;
    waitForNextSlot();
}

void PhasedTimer::waitForNextSlot()
{
    start(msToNextSlot());
}

void PhasedTimer::startEvery(int intervalMs)
{
    m_onSlots = false;
    start(intervalMs);
}

void PhasedTimer::keepOnSlot()
{
    if (m_onSlots)
        waitForNextSlot();
}

int PhasedTimer::msToNextSlot() const
{
    using namespace std::chrono;
    const qint64 now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // The second modulo makes a negative remainder positive: phase 200, interval 1000, now 5350
    // gives -150, then 850, the slot at 6200.
    const qint64 ahead = ((m_phaseMs - now) % m_intervalMs + m_intervalMs) % m_intervalMs;
    // 0 would fire again within the same slot.
    return ahead == 0 ? m_intervalMs : int(ahead);
}
