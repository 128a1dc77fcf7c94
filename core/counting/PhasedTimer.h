#pragma once

#include <QTimer>

// A repeating timer whose timeouts fall on fixed slots of the monotonic clock, phase + k·interval,
// however late a timeout was handled and whenever the timer was (re)started. Terminals started
// together keep the phases they were given instead of falling into step after a busy moment.
class PhasedTimer : public QTimer {
    Q_OBJECT

public:
    PhasedTimer(int phaseMs, int intervalMs, QObject* parent = nullptr);

    // The next timeout falls on the next slot. A timer already on its slots keeps the one it waits
    // for, even when that slot is due this very millisecond.
    void startOnSlot();
    // Every intervalMs from now, off the slots, until startOnSlot() (tests shorten intervals so).
    void startEvery(int intervalMs);

private:
    void keepOnSlot();
    void waitForNextSlot();
    int msToNextSlot() const;

    int m_phaseMs;
    int m_intervalMs;
    bool m_onSlots = false;
};
