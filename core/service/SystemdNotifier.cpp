/*
 * Sends the service's state to systemd; ready() also starts the watchdog timer if one is set.
 */
#include "core/service/SystemdNotifier.h"

#include <QTimer>
#include <algorithm>
#include <systemd/sd-daemon.h>

SystemdNotifier::SystemdNotifier(QObject* parent) : QObject(parent), m_watchdog(new QTimer(this))
{
    connect(m_watchdog, &QTimer::timeout, this, &SystemdNotifier::petWatchdog);
}

void SystemdNotifier::ready()
{
    sd_notify(0, "READY=1");
    uint64_t intervalUs = 0;
    if (sd_watchdog_enabled(0, &intervalUs) > 0) {
        // Dividing by 2000 turns microseconds into milliseconds and halves them: 30000000 gives
        // 15000. At least 1 keeps the timer from firing without pause.
        m_watchdog->start(int(std::max<uint64_t>(intervalUs / 2000, 1)));
        petWatchdog();
    }
}

void SystemdNotifier::stopping()
{
    m_watchdog->stop();
    sd_notify(0, "STOPPING=1");
}

void SystemdNotifier::petWatchdog()
{
    sd_notify(0, "WATCHDOG=1");
}
