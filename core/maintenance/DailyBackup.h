#pragma once

#include "core/support/FailureNote.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

class QThread;
class QTimer;
class StationSettings;

// Backs the counting station's database up once a day, as soon as it opens and then at the
// first hourly look of each new day, on a thread of its own so counting never waits for it. A
// failure is logged once, and once more when a copy succeeds again.
class DailyBackup : public QObject {
    Q_OBJECT

public:
    explicit DailyBackup(const StationSettings& settings, QObject* parent = nullptr);
    ~DailyBackup() override;

    void start();
    // Waits for a copy in progress.
    void stop();

    // The last copy failed and none has succeeded since.
    bool failing() const { return m_failure.failing(); }
    // When the newest checked copy in the folder was taken; invalid when there is none.
    QDateTime lastCopy() const { return m_lastCopy; }

private:
    void backUpWhenDue();
    void copyFinished(const QString& problem);
    QString folder() const;
    void findLastCopy();

    const StationSettings& m_settings;
    QTimer* m_timer;
    std::unique_ptr<QThread> m_copy;
    FailureNote m_failure;
    QDateTime m_lastCopy;
};
