#pragma once

#include "core/central/CentralStatus.h"
#include "core/central/CentralUploadWorker.h"
#include "core/central/StoreLiveState.h"

#include <QHash>
#include <QObject>
#include <QString>

class QThread;

// The station's upload to the central server as the counting station, windows and the status
// API see it: starts and stops the worker thread after [Zentrale] and forwards its status.
class CentralUpload : public QObject {
    Q_OBJECT

public:
    CentralUpload(const QString& settingsFile, const QString& databasePath, QObject* parent = nullptr);
    ~CentralUpload() override;

    void setTiming(const CentralTiming& timing) { m_timing = timing; }
    // Reads [Zentrale]; switched off, the outbox and its triggers are removed from tallero.mdb.
    void start();
    void stop();
    void restart();
    // A change was committed: send it soon.
    void nudge();
    // The terminals' and floors' state for the head office, sent soon; nothing while the upload is
    // off. A terminal's since, where not given, is when this state was first handed in.
    void setLiveState(StoreLiveState state);
    bool isRunning() const { return m_worker != nullptr; }

    const CentralStatus& status() const { return m_status; }

Q_SIGNALS:
    void statusChanged(const CentralStatus& status);

private:
    void setStatus(const CentralStatus& status);
    void removeOutbox();
    void fillSince(StoreLiveState& state);

    QString m_settingsFile;
    QString m_databasePath;
    CentralTiming m_timing;
    QThread* m_thread = nullptr;
    CentralUploadWorker* m_worker = nullptr;
    CentralStatus m_status;
    QHash<int, StoreLiveState::Terminal> m_lastTerminals; // by number, with the since handed on
};
