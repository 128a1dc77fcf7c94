#pragma once

#include <QObject>

class QTimer;

// Tells systemd that the service is ready, alive and stopping. When the unit sets a watchdog, the
// station's thread pets it at half its interval: a counting loop that hangs stops the petting,
// and systemd restarts the service. Without systemd (no NOTIFY_SOCKET) nothing is sent.
class SystemdNotifier : public QObject {
    Q_OBJECT

public:
    explicit SystemdNotifier(QObject* parent = nullptr);

    void ready();
    void stopping();

private:
    void petWatchdog();

    QTimer* m_watchdog;
};
