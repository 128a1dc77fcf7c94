#pragma once

#include <QObject>
#include <QString>
#include <memory>

class CounterLock;
class CountingStation;
class StationSettings;
class StatusServer;
class SystemdNotifier;
struct ServiceSettings;

// Counting without a desktop: the counting station of the program directory with every
// configured terminal, and the status API. What the desktop station would show in a message box
// goes to the error log and standard error; nothing waits for an answer.
class CountingService : public QObject {
    Q_OBJECT

public:
    enum ExitCode { Done = 0, Failed = 1, CounterRunning = 3 };

    explicit CountingService(QObject* parent = nullptr);
    ~CountingService() override;

    // Takes the counter lock, opens the database, starts the terminals and the status API.
    // Done, or the exit code after the reason has been reported.
    ExitCode start();
    // Records the program end, writes what waits and gives the lock up; the passages that could
    // not be written, reported.
    int stop();

    // Puts a checked copy (a daily backup) in the place of the database while nobody counts.
    static ExitCode restoreDatabase(const QString& copy);

    const CountingStation& station() const { return *m_station; }
    const StatusServer* statusServer() const { return m_server.get(); }

private:
    void startTerminals();
    void reportBoundedSettings();
    // One line on standard error (the journal) that says what runs where.
    void announceStart(const ServiceSettings& service) const;

    std::unique_ptr<StationSettings> m_settings;
    std::unique_ptr<CountingStation> m_station;
    std::unique_ptr<CounterLock> m_lock;
    std::unique_ptr<StatusServer> m_server;
    SystemdNotifier* m_systemd;
    bool m_running = false;
};

// error.log and standard error: how an unattended program tells a person.
void reportUnattended(const QString& message);
