#include "core/offline/Synchronizer.h"

#include "core/offline/OfflineLog.h"
#include "core/storage/Database.h"
#include "core/support/Logs.h"
#include "core/support/ProgramDir.h"

#include <QFile>
#include <QTimer>

namespace {

const QString runLocation = QStringLiteral(" Private Sub Timer1_Timer ");

// The synchronisation works on its own local copy, so it never meets the copy that the offline
// log window is editing.
const QString localCopyName = QStringLiteral("clog_sync.txt");

void deleteLaterSession(FtpSession* session)
{
    if (session)
        session->deleteLater();
}

} // namespace

Synchronizer::Synchronizer(Lookups lookups, QObject* parent)
    : QObject(parent), m_lookups(std::move(lookups)), Timer1(new QTimer(this)), m_session(nullptr, deleteLaterSession)
{
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &Synchronizer::Timer1_Timer);
}

Synchronizer::~Synchronizer()
{
    delete m_session.release();
}

void Synchronizer::synchronize(const QString& address)
{
    if (!m_running)
        startRun(address);
    else if (address != m_address && !m_waiting.contains(address))
        m_waiting.append(address);
}

void Synchronizer::startRun(const QString& address)
{
    m_running = true;
    m_address = address;
    Q_EMIT started(address);
    setStatus(QStringLiteral("Bitte warten ..."));
    Q_EMIT directoryChanged(QString());

    const auto names = m_lookups.terminal(address);
    if (!names) {
        logError(runLocation, QStringLiteral("Kein Terminal mit der Adresse ") + address, 0);
        QTimer::singleShot(0, this, &Synchronizer::endRun);
        return;
    }
    m_names = *names;
    m_session.reset(new FtpSession(m_lookups.ftpSettings(), nullptr));
    connect(m_session.get(), &FtpSession::statusChanged, this, &Synchronizer::setStatus);
    connect(m_session.get(), &FtpSession::directoryChanged, this, &Synchronizer::directoryChanged);
    connect(m_session.get(), &FtpSession::finished, this, &Synchronizer::ftpFinished);
    m_session->connect_ip(address);
}

void Synchronizer::setStatus(const QString& text)
{
    m_status = text;
    Q_EMIT statusChanged(text);
}

void Synchronizer::ftpFinished(FtpOperation operation, bool ok)
{
    switch (operation) {
    case FtpOperation::Connect:
        Timer1->start();
        break;
    case FtpOperation::GetFile:
        if (ok && m_session->bActiveSession())
            bookLocalCopy();
        else
            endRun();
        break;
    case FtpOperation::DeleteFile:
        if (ok)
            forgetDeletedFile(m_address);
        endRun();
        break;
    case FtpOperation::PutFile:
    case FtpOperation::ListDirectory:
        break;
    }
}

void Synchronizer::Timer1_Timer()
{
    if (m_session->bActiveSession())
        m_session->GetFile(offlineLogName, localCopyName);
    else
        endRun();
}

void Synchronizer::bookLocalCopy()
{
    const QString localCopy = programFile(localCopyName);
    const auto lines = readOfflineLog(localCopy);
    QFile::remove(localCopy);
    if (!lines) {
        logError(runLocation, QStringLiteral("Datei nicht lesbar: ") + localCopy, 0);
        endRun();
        return;
    }
    const bool booked = withBooking([&](OfflineBooking& booking) {
        // Lines remembered from a file that is gone already would hide equal new records.
        if (m_deletedNotForgotten.contains(m_address) && !booking.forgetBooked(m_address))
            return false;
        m_deletedNotForgotten.remove(m_address);
        if (!booking.bookDownload(m_address, m_names, *lines))
            return false;
        Q_EMIT linesBooked(booking.bookedRecords());
        return true;
    });
    // Only a committed booking may let the terminal's file go.
    if (booked)
        m_session->DeleteFile(offlineLogName);
    else
        endRun();
}

void Synchronizer::forgetDeletedFile(const QString& address)
{
    if (withBooking([&](OfflineBooking& booking) { return booking.forgetBooked(address); }))
        m_deletedNotForgotten.remove(address);
    else
        m_deletedNotForgotten.insert(address);
}

bool Synchronizer::withBooking(const std::function<bool(OfflineBooking&)>& work)
{
    const QString connectionName = QStringLiteral("synchronisation-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    bool done = false;
    {
        OpenedDatabase opened = openDatabase(databaseFile(), connectionName, OpenMode::ReadWrite);
        if (opened.ok()) {
            OfflineBooking booking(opened.db);
            done = work(booking);
        } else {
            logError(runLocation, opened.error, 0);
        }
    }
    closeDatabase(connectionName);
    return done;
}

void Synchronizer::endRun()
{
    Timer1->stop();
    m_session.reset();
    const QString address = m_address;
    m_running = false;
    m_address.clear();
    m_names = TerminalNames();
    Q_EMIT finished(address);
    // A receiver of finished() may already have started the next run.
    if (!m_running && !m_waiting.isEmpty())
        startRun(m_waiting.takeFirst());
    if (!m_running)
        Q_EMIT idle();
}
