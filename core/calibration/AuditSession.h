#pragma once

#include "core/calibration/AuditDoor.h"
#include "core/calibration/AuditResult.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <chrono>

class QTimer;
class TerminalLink;

// A running audit of one door: the hand counts a person enters and what the station counted on the
// door's two inputs since the start (each passage as the link hands it to the writer, so the
// counting path does nothing more for it). Ends when its time is up or when asked.
class AuditSession : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultMinutes = 15;

    AuditSession(TerminalLink& link, const AuditDoor& door, std::chrono::seconds duration, QObject* parent = nullptr);
    ~AuditSession() override;

    void start();
    bool isRunning() const { return m_running; }
    void countHandIn();
    void countHandOut();
    // Ends now and emits finished; nothing when it is not running.
    void finish();
    // Ends without a result.
    void cancel();

    const AuditDoor& door() const { return m_door; }
    QDateTime plannedEnd() const { return m_begin.addSecs(m_duration.count()); }
    qint64 remainingSeconds() const;
    // The counts so far (or at the end).
    AuditResult result() const;

Q_SIGNALS:
    void countsChanged();
    void finished(const AuditResult& result);

private:
    void stationCounted(const QString& input);
    void stop();

    QPointer<TerminalLink> m_link;
    AuditDoor m_door;
    std::chrono::seconds m_duration;
    QTimer* m_timer;
    QDateTime m_begin;
    QDateTime m_end;
    bool m_running = false;
    int m_handIn = 0;
    int m_handOut = 0;
    int m_stationIn = 0;
    int m_stationOut = 0;
};
