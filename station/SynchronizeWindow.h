#pragma once

#include "core/offline/FtpSession.h"

#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class StationSettings;
class OfflineBooking;
class QTimer;

namespace Ui {
class SynchronizeWindow;
}

// Fetches a terminal's offline log by FTP, books it into tblstatistik and deletes it on the
// terminal. Shows itself while it works and hides when nothing is left to do. One
// synchronisation at a time: an address asked for meanwhile waits its turn.
class SynchronizeWindow : public QWidget {
    Q_OBJECT

public:
    explicit SynchronizeWindow(StationSettings& settings, QWidget* parent = nullptr);
    ~SynchronizeWindow() override;

    // Synchronises the terminal with this address. Asking again for an address that is running
    // or waiting adds nothing; its finished() still comes once.
    void connect_ip(const QString& ip);

    bool isRunning() const { return m_running; }
    QString runningAddress() const { return m_address; }
    QStringList waitingAddresses() const { return m_waiting; }

Q_SIGNALS:
    // The synchronisation of this address has ended, successfully or not: its terminal may poll again.
    void finished(const QString& address);

private:
    StationSettings& m_settings;
    void startRun(const QString& address);
    void Timer1_Timer();
    void ftpFinished(FtpOperation operation, bool ok);
    void bookLocalCopy();
    void forgetDeletedFile(const QString& address);
    bool withBooking(const std::function<bool(OfflineBooking&)>& work);
    void endRun();
    QWidget* frame();

    std::unique_ptr<Ui::SynchronizeWindow> ui;
    QTimer* Timer1;
    std::unique_ptr<FtpSession, void (*)(FtpSession*)> m_session;
    bool m_running = false;
    QString m_address;
    int m_terminalIndex = -1;
    QStringList m_waiting;
    // Terminals whose file was deleted while its booked lines could not be forgotten yet.
    QSet<QString> m_deletedNotForgotten;
};
