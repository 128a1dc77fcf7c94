#pragma once

#include <QObject>
#include <array>
#include <optional>

// Watches inputs 0 and 1: one that stays active for the sabotage time starts an attempt, which
// ends when the input is free again. One attempt gives exactly one start and one stop. Time is
// given with every report (milliseconds of the clock), so tests step it.
class SabotageWatch : public QObject {
    Q_OBJECT

public:
    static constexpr int watchedInputs = 2;

    explicit SabotageWatch(QObject* parent = nullptr);

    // Seconds an input may stay active; times below one second count as one. Nothing is
    // watched until a time is set.
    void setSabotageSeconds(int seconds);
    // One state report of input k (0 or 1) at nowMs.
    void step(int k, int value, qint64 nowMs);

    bool running(int k) const { return m_attemptRunning[k]; }

Q_SIGNALS:
    void attemptStarted(int k);
    void attemptStopped(int k);

private:
    qint64 m_limitMs = 0;
    std::array<bool, watchedInputs> m_attemptRunning{};
    // When input k became active; no value while it is free.
    std::array<std::optional<qint64>, watchedInputs> m_activeSinceMs{};
};
