#pragma once

#include "core/chain/ChainOverview.h"
#include "core/settings/CentralSettings.h"

#include <QObject>
#include <QSet>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;

// Reads the central server for the head office on a thread of its own, with a connection of its
// own that only reads: the chain's overview every pollSeconds, kept for the HTTP threads, and one
// store's hours when a page asks. Logs once when the server stops answering and once when it
// answers again, and the same for each store falling behind and reporting again.
class ChainReader : public QObject {
    Q_OBJECT

public:
    struct Health {
        bool ok = false;            // the last read succeeded
        QString error;              // why it did not
        qint64 failures = 0;        // failed reads since the start
        QDateTime lastSuccess;      // the program's clock
        double lastReadSeconds = 0; // how long the last overview took to read
    };

    ChainReader(const CentralSettings& settings, double pollSeconds, double delayMinutes);
    ~ChainReader() override;

    // In the reader's thread.
    void begin();
    void finish();

    // From any thread.
    std::shared_ptr<const ChainOverview> overview() const;
    Health health() const;
    // Asks the reader's thread and waits for it; none when the server does not answer in time.
    std::optional<StoreHours> storeHours(const QString& store, std::chrono::milliseconds wait);

private:
    void poll();
    bool connected();
    void disconnect();
    void readFailed(const QString& error);
    void noteBehindStores(const ChainOverview& chain);
    std::optional<StoreHours> readHours(const QString& store);

    CentralSettings m_settings;
    int m_pollMs;
    double m_delayMinutes;
    QString m_connectionName;
    bool m_open = false;
    QTimer* m_timer = nullptr;
    QSet<QString> m_behind; // stores logged as behind
    bool m_firstRead = true;

    mutable std::mutex m_mutex;
    std::shared_ptr<const ChainOverview> m_overview;
    Health m_health;
};
