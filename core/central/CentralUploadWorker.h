#pragma once

#include "core/central/CentralAuditUpload.h"
#include "core/central/CentralLiveUpload.h"
#include "core/central/CentralOutbox.h"
#include "core/central/CentralStatus.h"
#include "core/settings/CentralSettings.h"

#include <QDate>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <atomic>
#include <memory>

class QSqlError;
class QTimer;

// How often the upload looks for work and how soon it retries.
struct CentralTiming {
    int pollMs = 2000;   // the outbox is looked at this often even without a nudge
    int nudgeMs = 200;   // a change is sent this soon after it was announced
    int retryMs = 10000; // after a failure
    int batchSize = 500; // keys per central transaction
    int reportMs = 1500; // the store reports that it is alive (and its live state) at most this often
};

// Sends the outbox of tallero.mdb to the central server. Lives on its own thread with its own
// SQLite and PostgreSQL connections, so counting never waits for the network. Each key goes as
// the store's current total (an idempotent upsert) or as a delete when its rows are gone; an
// entry leaves the outbox only after the central commit.
class CentralUploadWorker : public QObject {
    Q_OBJECT

public:
    CentralUploadWorker(const CentralSettings& settings, const QString& databasePath, const CentralTiming& timing);
    ~CentralUploadWorker() override;

    // In the worker's thread.
    void begin();
    void nudge();
    // The terminals' and floors' state, sent with the next report.
    void setLiveState(const StoreLiveState& state);
    // Closes both connections and ends the thread's event loop.
    void finish();
    // From any thread: stop between two batches.
    void requestStop() { m_stopping = true; }

Q_SIGNALS:
    void statusChanged(const CentralStatus& status);

private:
    void work();
    void schedule(int ms);
    bool openLocal();
    bool openCentral();
    void closeCentral();
    bool sendBatch(bool& more);
    bool sendAudits();
    bool ensureMonths(const OutboxBatch& batch);
    bool writeCentral(const OutboxBatch& batch);
    bool reportLiveState();
    bool centralFailure(const QSqlError& error);
    void fail(const QString& error);
    void report(CentralStatus::State state, qint64 pending);

    CentralSettings m_settings;
    QString m_databasePath;
    CentralTiming m_timing;
    QString m_localName;
    QString m_centralName;
    std::unique_ptr<CentralOutbox> m_outbox;
    CentralAuditUpload m_audits;
    bool m_centralOpen = false;
    QSet<QDate> m_months; // month partitions known to exist on this connection
    CentralLiveUpload m_live;
    QElapsedTimer m_sinceReport; // invalid until the first report on this connection
    QTimer* m_timer = nullptr;
    CentralStatus m_status;
    std::atomic_bool m_stopping{false};
};
