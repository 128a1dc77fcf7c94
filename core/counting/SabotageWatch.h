#pragma once

#include <QObject>
#include <array>

class QTimer;

// Watches inputs 0 and 1: one that stays active for the sabotage time starts an attempt, which
// ends when the input is free again. One attempt gives exactly one start and one stop.
class SabotageWatch : public QObject {
    Q_OBJECT

public:
    static constexpr int watchedInputs = 2;

    explicit SabotageWatch(QObject* parent = nullptr);

    // Seconds an input may stay active; times below one second count as one. Nothing is
    // watched until a time is set.
    void setSabotageSeconds(int seconds);
    // One state report of input k (0 or 1).
    void step(int k, int value);

    bool running(int k) const { return m_sabotageLaeuft[k]; }

Q_SIGNALS:
    void attemptStarted(int k);
    void attemptStopped(int k);

private:
    void timeElapsed(int k);

    bool m_timeSet = false;
    std::array<bool, watchedInputs> m_sabotageLaeuft{};
    std::array<QTimer*, watchedInputs> m_tmrSabotage{};
};
