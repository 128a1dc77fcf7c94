/*
 * Runs one audit from start() to finish() or cancel(), adding up hand counts from its caller and
 * passages signalled by the terminal link. The running flag guards the hand counts and both ways
 * of ending, so a timeout after a manual end does nothing. Only finish() emits a result.
 */
#include "core/calibration/AuditSession.h"

#include "core/counting/TerminalLink.h"
#include "core/support/Clock.h"

#include <QTimer>

AuditSession::AuditSession(TerminalLink& link, const AuditDoor& door, std::chrono::seconds duration, QObject* parent)
    : QObject(parent), m_link(&link), m_door(door), m_duration(std::max(duration, std::chrono::seconds(1))),
      m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &AuditSession::finish);
}

AuditSession::~AuditSession() = default;

void AuditSession::start()
{
    // A second start would connect the signal twice and count each passage double.
    if (m_running || !m_link)
        return;
    m_begin = Clock::now();
    m_running = true;
    connect(m_link, &TerminalLink::passageCounted, this, &AuditSession::stationCounted);
    m_timer->start(m_duration);
    Q_EMIT countsChanged();
}

void AuditSession::stationCounted(const QString& input)
{
    // The link reports passages by input name, so those at the terminal's other inputs match
    // neither name and are ignored.
    const bool in = input.compare(m_door.inputInName, Qt::CaseInsensitive) == 0;
    const bool out = input.compare(m_door.inputOutName, Qt::CaseInsensitive) == 0;
    if (in)
        ++m_stationIn;
    else if (out)
        ++m_stationOut;
    if (in || out)
        Q_EMIT countsChanged();
}

void AuditSession::countHandIn()
{
    if (!m_running)
        return;
    ++m_handIn;
    Q_EMIT countsChanged();
}

void AuditSession::countHandOut()
{
    if (!m_running)
        return;
    ++m_handOut;
    Q_EMIT countsChanged();
}

// Shared end of finish() and cancel(). The link may already be gone, which the QPointer shows as
// null.
void AuditSession::stop()
{
    m_running = false;
    m_timer->stop();
    m_end = Clock::now();
    if (m_link)
        disconnect(m_link, &TerminalLink::passageCounted, this, &AuditSession::stationCounted);
}

void AuditSession::finish()
{
    if (!m_running)
        return;
    // Must come before result(), which takes the fixed m_end only once the session has stopped
    // running.
    stop();
    Q_EMIT finished(result());
}

void AuditSession::cancel()
{
    if (m_running)
        stop();
}

qint64 AuditSession::remainingSeconds() const
{
    if (!m_running)
        return 0;
    // Stays at 0 when the planned end has passed but the timer has not fired yet.
    return std::max<qint64>(0, Clock::now().secsTo(plannedEnd()));
}

AuditResult AuditSession::result() const
{
    AuditResult result;
    result.begin = m_begin;
    result.end = m_running ? Clock::now() : m_end;
    result.terminal = m_door.terminalName;
    result.address = m_door.address;
    result.inputIn = m_door.inputInName;
    result.inputOut = m_door.inputOutName;
    result.handIn = m_handIn;
    result.handOut = m_handOut;
    result.stationIn = m_stationIn;
    result.stationOut = m_stationOut;
    return result;
}
