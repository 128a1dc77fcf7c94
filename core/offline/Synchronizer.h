#pragma once

#include "core/offline/FtpClient.h"
#include "core/offline/FtpSession.h"
#include "core/offline/OfflineBooking.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Fetches a terminal's offline log by FTP (a terminal without one has nothing to book), books it
// into tblstatistik and deletes it on the terminal, unattended. Each terminal's run goes on by
// itself, so a slow or mute terminal holds no other. A terminal whose log the offline window holds is not synchronised
// until the window lets it go. Whoever owns it (the station's window, a service) only calls synchronize() and listens.
class Synchronizer : public QObject {
    Q_OBJECT

public:
    // What a run needs from the settings, asked anew at the start of every run so that changed
    // settings count from the next run on.
    struct Lookups {
        // The names a terminal's counts are stored under; no value for an unknown address.
        std::function<std::optional<TerminalNames>(const QString& address)> terminal;
        std::function<FtpSettings()> ftpSettings;
        // The most an input's offline record may count in an hour.
        std::function<qint32()> largestHourCount;
    };

    explicit Synchronizer(Lookups lookups, QObject* parent = nullptr);
    ~Synchronizer() override;

    // Synchronises the terminal with this address. Asking again for an address that is running
    // or waiting adds nothing; its finished() still comes once.
    void synchronize(const QString& address);

    bool isRunning() const { return !m_runs.empty(); }
    bool isRunning(const QString& address) const { return m_runs.count(address) > 0; }
    // The address of the run started last, while any runs.
    QString runningAddress() const { return m_lastStarted; }
    // Addresses asked for while the offline window held them.
    QStringList waitingAddresses() const { return m_waiting; }
    QString statusText() const { return m_status; }
    // The last failure of this terminal's synchronisation; empty once a run succeeded.
    QString failure(const QString& address) const { return m_failures.value(address); }
    // Whether the last run that ended failed.
    bool lastRunFailed() const { return m_lastRunFailed; }

    // The offline window works on this terminal's log: no run starts for it until release().
    // False when a run for it is going on.
    bool hold(const QString& address);
    void release(const QString& address);
    // How many runs of this terminal have booked its log so far; a copy of the log taken at one
    // count is stale at another.
    quint64 bookedRuns(const QString& address) const { return m_bookedRuns.value(address); }

Q_SIGNALS:
    // A run for this address has begun.
    void started(const QString& address);
    // The terminal let the run log in: it stops polling until finished(). A terminal that does not
    // answer the FTP connection goes on counting meanwhile.
    void exchangeStarted(const QString& address);
    void statusChanged(const QString& text);
    // The terminal's directory listing as the session last reported it.
    void directoryChanged(const QString& text);
    // A step of this address's run failed; text is what the error log got (or would have got).
    // The status text then names the step.
    void failed(const QString& address, const QString& text);
    // The synchronisation of this address has ended, successfully or not: its terminal may poll again.
    void finished(const QString& address);
    // Records of an offline log were booked into the statistics.
    void linesBooked(int records);
    // Nothing runs any more.
    void idle();

private:
    struct Run;
    void startRun(const QString& address);
    Run* runOf(const QString& address) const;
    void setStatus(const QString& text);
    void lookForLog(const QString& address);
    void ftpCompleted(const QString& address, FtpOperation operation, const FtpResult& result);
    void downloadCompleted(Run& run, const FtpResult& result);
    void listingCompleted(Run& run, const FtpResult& result);
    void failAndEnd(Run& run, FtpOperation operation, const FtpResult& result);
    void bookLocalCopy(Run& run, const FtpResult& download);
    void bookingFinished(const QString& address, bool booked, bool forgotten, int records);
    void deletionCompleted(Run& run, const FtpResult& result);
    void forgetDeletedFile(const QString& address);
    bool withBooking(const std::function<bool(OfflineBooking&)>& work);
    void fail(Run& run, const QString& step, const QString& detail, int number);
    // By value: the address often belongs to the run that ends here.
    void endRun(QString address);

    Lookups m_lookups;
    std::map<QString, std::unique_ptr<Run>> m_runs;
    QString m_lastStarted;
    QString m_status;
    QStringList m_waiting;
    QSet<QString> m_held;
    QHash<QString, quint64> m_bookedRuns;
    QHash<QString, QString> m_failures;
    bool m_lastRunFailed = false;
    // Terminals whose file was deleted while its booked lines could not be forgotten yet.
    QSet<QString> m_deletedNotForgotten;
};
