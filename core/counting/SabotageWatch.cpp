#include "core/counting/SabotageWatch.h"

#include <QTimer>

SabotageWatch::SabotageWatch(QObject* parent) : QObject(parent)
{
    for (int k = 0; k < watchedInputs; ++k) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("tmrSabotage_%1").arg(k));
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, k] { timeElapsed(k); });
        m_tmrSabotage[k] = timer;
    }
}

void SabotageWatch::setSabotageSeconds(int seconds)
{
    // Milliseconds in an int hold every time the settings can give (up to 32767 s).
    for (QTimer* timer : m_tmrSabotage)
        timer->setInterval(std::max(1, seconds) * 1000);
    m_timeSet = true;
}

void SabotageWatch::step(int k, int value)
{
    // Without a sabotage time every covered input would count as an attempt at once.
    if (!m_timeSet)
        return;
    QTimer* timer = m_tmrSabotage[k];
    if (!timer->isActive() && value == 1 && !m_sabotageLaeuft[k])
        timer->start();
    else if (timer->isActive() && value == 0)
        timer->stop();

    if (m_sabotageLaeuft[k] && value == 0) {
        m_sabotageLaeuft[k] = false;
        Q_EMIT attemptStopped(k);
    }
}

void SabotageWatch::timeElapsed(int k)
{
    m_sabotageLaeuft[k] = true;
    Q_EMIT attemptStarted(k);
}
