#pragma once

#include "core/offline/FtpClient.h"
#include "core/offline/FtpSession.h"
#include "core/offline/OfflineBooking.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QTimer;

// Fetches a terminal's offline log by FTP, books it into tblstatistik and deletes it on the
// terminal, unattended. One synchronisation at a time: an address asked for meanwhile waits its
// turn. Whoever owns it (the station's window, a service) only calls synchronize() and listens.
class Synchronizer : public QObject {
    Q_OBJECT

public:
    // What a run needs from the settings, asked anew at the start of every run so that changed
    // settings count from the next run on.
    struct Lookups {
        // The names a terminal's counts are stored under; no value for an unknown address.
        std::function<std::optional<TerminalNames>(const QString& address)> terminal;
        std::function<FtpSettings()> ftpSettings;
    };

    explicit Synchronizer(Lookups lookups, QObject* parent = nullptr);
    ~Synchronizer() override;

    // Synchronises the terminal with this address. Asking again for an address that is running
    // or waiting adds nothing; its finished() still comes once.
    void synchronize(const QString& address);

    bool isRunning() const { return m_running; }
    QString runningAddress() const { return m_address; }
    QStringList waitingAddresses() const { return m_waiting; }
    QString statusText() const { return m_status; }

Q_SIGNALS:
    // A run for this address has begun.
    void started(const QString& address);
    void statusChanged(const QString& text);
    // The terminal's directory listing as the session last reported it.
    void directoryChanged(const QString& text);
    // The synchronisation of this address has ended, successfully or not: its terminal may poll again.
    void finished(const QString& address);
    // Records of an offline log were booked into the statistics.
    void linesBooked(int records);
    // Nothing runs and nothing waits any more.
    void idle();

private:
    void startRun(const QString& address);
    void setStatus(const QString& text);
    void Timer1_Timer();
    void ftpFinished(FtpOperation operation, bool ok);
    void bookLocalCopy();
    void bookingFinished(bool booked, bool forgotten, int records);
    void forgetDeletedFile(const QString& address);
    bool withBooking(const std::function<bool(OfflineBooking&)>& work);
    void endRun();

    Lookups m_lookups;
    QTimer* Timer1;
    std::unique_ptr<FtpSession, void (*)(FtpSession*)> m_session;
    std::unique_ptr<QThread> m_booking;
    bool m_running = false;
    QString m_address;
    TerminalNames m_names;
    QString m_status;
    QStringList m_waiting;
    // Terminals whose file was deleted while its booked lines could not be forgotten yet.
    QSet<QString> m_deletedNotForgotten;
};
