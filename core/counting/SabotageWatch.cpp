/*
 * Times how long each input stays covered purely from the reports given to step(), with no timer
 * of its own, so an attempt starts with a report and never between two.
 */
#include "core/counting/SabotageWatch.h"

SabotageWatch::SabotageWatch(QObject* parent) : QObject(parent) {}

void SabotageWatch::setSabotageSeconds(int seconds)
{
    m_limitMs = qint64(std::max(1, seconds)) * 1000;
}

void SabotageWatch::step(int k, int value, qint64 nowMs)
{
    // Without a sabotage time every covered input would count as an attempt at once.
    if (m_limitMs == 0)
        return;
    if (value == 0) {
        m_activeSinceMs[k].reset();
        if (m_attemptRunning[k]) {
            m_attemptRunning[k] = false;
            Q_EMIT attemptStopped(k);
        }
        return;
    }
    if (value != 1 || m_attemptRunning[k])
        return;
    // With a limit of 5000 ms, a first report at 10000 only notes the time and one at 15000 starts
    // the attempt.
    if (!m_activeSinceMs[k])
        m_activeSinceMs[k] = nowMs;
    else if (nowMs - *m_activeSinceMs[k] >= m_limitMs) {
        m_attemptRunning[k] = true;
        Q_EMIT attemptStarted(k);
    }
}
