#include "core/offline/Synchronizer.h"

#include "core/offline/OfflineLog.h"
#include "core/storage/Database.h"
#include "core/support/Logs.h"
#include "core/support/ProgramDir.h"

#include <QFile>
#include <QThread>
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
    if (m_booking)
        m_booking->wait();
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
    // Booking thousands of lines holds the database for a while: on a thread of its own, so the
    // terminals are polled meanwhile.
    const bool forget = m_deletedNotForgotten.contains(m_address);
    m_booking.reset(QThread::create([this, forget, address = m_address, names = m_names, lines = *lines] {
        bool forgotten = !forget;
        int records = 0;
        const bool booked = withBooking([&](OfflineBooking& booking) {
            // Lines remembered from a file that is gone already would hide equal new records.
            forgotten = forgotten || booking.forgetBooked(address);
            if (!forgotten || !booking.bookDownload(address, names, lines))
                return false;
            records = booking.bookedRecords();
            return true;
        });
        QMetaObject::invokeMethod(
            this, [this, booked, forgotten, records] { bookingFinished(booked, forgotten, booked ? records : 0); },
            Qt::QueuedConnection);
    }));
    m_booking->start();
}

void Synchronizer::bookingFinished(bool booked, bool forgotten, int records)
{
    m_booking->wait();
    m_booking.reset();
    if (forgotten)
        m_deletedNotForgotten.remove(m_address);
    if (booked)
        Q_EMIT linesBooked(records);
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
