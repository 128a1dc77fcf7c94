#pragma once

#include "core/alerts/AlertDispatch.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class CountingStation;
class QTimer;

// Looks at the counting station once a second and tells AlertDispatch what is wrong: terminals
// not counting, sabotage, passages that cannot be written, little free space, an upload that
// fails, full floors, a failed backup, and that the program stops counting. Nothing is sent
// while [Benachrichtigung] names no channel.
class StationAlerts : public QObject {
    Q_OBJECT

public:
    static constexpr int lookIntervalMs = 1000;
    static constexpr int stopMessageTimeoutMs = 10000;

    explicit StationAlerts(const CountingStation& station, QObject* parent = nullptr);
    ~StationAlerts() override;

    // Reads [Benachrichtigung] and starts looking; a stop told by the last run ends.
    void start();
    // For a station that only shows what the counting service counts: tells that the service
    // does not answer, once it has been silent as long as a terminal may be.
    void watchService(bool answering);
    // [Benachrichtigung] has changed.
    void reload();
    // The program stops counting: sent at once, waiting a bounded time for it to leave.
    void announceStop();

    AlertDispatch::Counters counters() const { return m_dispatch->counters(); }

private:
    void look();
    void lookAtTerminals(const AlertSettings& settings);
    void lookAtDatabase(const AlertSettings& settings);
    void lookAtDisk(const AlertSettings& settings);
    void lookAtUpload(const AlertSettings& settings);
    void lookAtFloors();
    void lookAtBackup();
    // Raises the incident under key while condition holds, else clears it; its texts are only
    // worked out when it is raised, as most looks find all well.
    void hold(bool condition, const QString& key, qint64 delayMs, const std::function<Incident()>& incident);

    const CountingStation& m_station;
    std::unique_ptr<AlertDispatch> m_dispatch;
    QTimer* m_timer;
    int m_looks = 0;
    bool m_viewing = false;
};
