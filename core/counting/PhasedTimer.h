#pragma once

#include <QTimer>

// A repeating timer whose timeouts fall on fixed slots of the monotonic clock, phase + k·interval,
// however late a timeout was handled and whenever the timer was (re)started. Terminals started
// together keep the phases they were given instead of falling into step after a busy moment.
// An interval set from outside with start(ms) (tests shorten them) is kept as it is.
class PhasedTimer : public QTimer {
    Q_OBJECT

public:
    PhasedTimer(int phaseMs, int intervalMs, QObject* parent = nullptr);

    // The next timeout falls on the next slot.
    void startOnSlot();

private:
    void keepOnSlot();
    int msToNextSlot() const;

    int m_phaseMs;
    int m_intervalMs;
    int m_scheduledMs = -1;
};
