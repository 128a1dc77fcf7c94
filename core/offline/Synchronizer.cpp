/*
 * Fetches the offline log of terminals over FTP, books it and deletes it at the terminal, with at
 * most one run per address. A run goes by events: connect, a short timer, listing, download,
 * booking on a thread of its own, deletion, and endRun() from whichever step is last. The
 * session's completed() signal drives the FTP steps through ftpCompleted(), while the booking
 * thread reports through a queued call. Runs are looked up by address each time, because one may
 * have ended before a callback arrives. The file is deleted only after its booking was committed.
 */
#include "core/offline/Synchronizer.h"

#include "core/offline/OfflineLog.h"
#include "core/storage/Database.h"
#include "core/support/Logs.h"
#include "core/support/ProgramDir.h"

#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>

namespace {

const QString runLocation = QStringLiteral(" Private Sub Timer1_Timer ");

// Each run works on a local copy of its own, so it never meets the copy that the offline log
// window is editing nor another terminal's.
QString localCopyName(const QString& address)
{
    // Characters other than letters and digits become underscores to give a usable file name:
    // "a-1.b" turns into "clog_sync_a_1_b.txt".
    QString name = address;
    for (QChar& c : name) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    }
    return QStringLiteral("clog_sync_") + name + QStringLiteral(".txt");
}

// A run may end inside a signal of its session or timer: they go once that signal is done.
void deleteLaterObject(QObject* object)
{
    if (object)
        object->deleteLater();
}

QString fileIdentity(const FtpResult& download)
{
    return offlineFileIdentity(download.fileTime, download.fileSize);
}

// A reply code above 0 means the server answered, so its own words are used; otherwise the error
// number has to do.
QString replyText(const FtpResult& result)
{
    if (result.responseCode > 0)
        return QString::number(result.responseCode) + QLatin1Char(' ') + result.responseText;
    return QStringLiteral("keine Antwort des Servers (Fehler %1)").arg(result.error);
}

// Reply codes from 400 up are FTP's negative answers. An error without such a reply, for example a
// lost connection, does not count as a refusal.
bool isRefusal(const FtpResult& result)
{
    return result.error == FtpError::extendedError && result.responseCode >= 400;
}

} // namespace

// The state of one address's run. The session and the timer are freed through the event loop, the
// booking thread object directly, so that thread must have ended before the run goes.
struct Synchronizer::Run {
    QString address;
    TerminalNames names;
    std::unique_ptr<FtpSession, void (*)(QObject*)> session{nullptr, deleteLaterObject};
    std::unique_ptr<QTimer, void (*)(QObject*)> Timer1{nullptr, deleteLaterObject};
    std::unique_ptr<QThread> booking;
    bool failed = false;
};

Synchronizer::Synchronizer(Lookups lookups, QObject* parent) : QObject(parent), m_lookups(std::move(lookups)) {}

Synchronizer::~Synchronizer()
{
    // A booking thread uses this object, so it has to end before the members go. Session and timer
    // are released and deleted on the spot, since their usual deleter needs an event loop that
    // still runs.
    for (auto& entry : m_runs) {
        if (entry.second->booking)
            entry.second->booking->wait();
        delete entry.second->session.release();
        delete entry.second->Timer1.release();
    }
}

// A request for an address that is already running or waiting is dropped. For a held address it is
// kept until release() starts it.
void Synchronizer::synchronize(const QString& address)
{
    if (isRunning(address) || m_waiting.contains(address))
        return;
    if (m_held.contains(address))
        m_waiting.append(address);
    else
        startRun(address);
}

// Refused while a run is on. Once granted, no run starts for this address through synchronize()
// until release().
bool Synchronizer::hold(const QString& address)
{
    if (isRunning(address))
        return false;
    m_held.insert(address);
    return true;
}

// Several requests made during the hold lead to a single run; without any, nothing starts.
void Synchronizer::release(const QString& address)
{
    if (!m_held.remove(address))
        return;
    if (m_waiting.removeAll(address) > 0)
        startRun(address);
}

Synchronizer::Run* Synchronizer::runOf(const QString& address) const
{
    const auto found = m_runs.find(address);
    return found == m_runs.end() ? nullptr : found->second.get();
}

void Synchronizer::startRun(const QString& address)
{
    auto owned = std::make_unique<Run>();
    // The reference stays valid after the move below, because the map takes over the pointer and
    // the object itself stays where it is.
    Run& run = *owned;
    run.address = address;
    // Entered before started() is emitted, so that a slot calling synchronize() for this address
    // finds it running.
    m_runs[address] = std::move(owned);
    m_lastStarted = address;
    Q_EMIT started(address);
    setStatus(QStringLiteral("Bitte warten ..."));
    Q_EMIT directoryChanged(QString());

    const auto names = m_lookups.terminal(address);
    if (!names) {
        logError(runLocation, QStringLiteral("Kein Terminal mit der Adresse ") + address, 0);
        run.failed = true;
        // Ended from the event loop, so finished() does not arrive before synchronize() has
        // returned to its caller.
        QTimer::singleShot(0, this, [this, address] { endRun(address); });
        return;
    }
    run.names = *names;
    run.Timer1.reset(new QTimer);
    run.Timer1->setObjectName(QStringLiteral("Timer1"));
    run.Timer1->setInterval(500);
    // Fires once, half a second after the connection stands, and leads to the listing.
    run.Timer1->setSingleShot(true);
    connect(run.Timer1.get(), &QTimer::timeout, this, [this, address] { lookForLog(address); });
    // Without a prompt the session closes itself on an error, before completed() reaches
    // ftpCompleted().
    run.session.reset(new FtpSession(m_lookups.ftpSettings(), nullptr));
    connect(run.session.get(), &FtpSession::statusChanged, this, &Synchronizer::setStatus);
    connect(run.session.get(), &FtpSession::directoryChanged, this, &Synchronizer::directoryChanged);
    connect(
        run.session.get(), &FtpSession::completed, this,
        [this, address](FtpOperation operation, const FtpResult& result) { ftpCompleted(address, operation, result); });
    run.session->connect_ip(address);
}

void Synchronizer::setStatus(const QString& text)
{
    m_status = text;
    Q_EMIT statusChanged(text);
}

// Moves the run on by one step according to the operation that ended. No step starts an upload, so
// PutFile has nothing to do.
void Synchronizer::ftpCompleted(const QString& address, FtpOperation operation, const FtpResult& result)
{
    Run* run = runOf(address);
    if (!run)
        return;
    switch (operation) {
    case FtpOperation::Connect:
        if (result.ok()) {
            Q_EMIT exchangeStarted(address);
            run->Timer1->start();
        } else {
            failAndEnd(*run, operation, result);
        }
        break;
    case FtpOperation::GetFile:
        downloadCompleted(*run, result);
        break;
    case FtpOperation::ListDirectory:
        listingCompleted(*run, result);
        break;
    case FtpOperation::DeleteFile:
        deletionCompleted(*run, result);
        break;
    case FtpOperation::PutFile:
        break;
    }
}

void Synchronizer::downloadCompleted(Run& run, const FtpResult& result)
{
    // The session may have closed although the download was good; the run then ends unbooked and
    // the terminal keeps its file.
    if (!result.ok())
        failAndEnd(run, FtpOperation::GetFile, result);
    else if (run.session->bActiveSession())
        bookLocalCopy(run, result);
    else
        endRun(run.address);
}

// A terminal that recorded nothing offline has no log: a normal, successful run.
void Synchronizer::listingCompleted(Run& run, const FtpResult& result)
{
    if (!result.ok() && result.error != FtpError::noMoreFiles) {
        failAndEnd(run, FtpOperation::ListDirectory, result);
        return;
    }
    // An empty directory leaves entries without a match and so ends the run without a failure.
    // Case is ignored in the name, so "CLOG.TXT" is found too.
    const bool logThere = std::any_of(result.entries.cbegin(), result.entries.cend(), [](const FtpEntry& entry) {
        return entry.name.compare(offlineLogName, Qt::CaseInsensitive) == 0;
    });
    if (logThere && run.session->bActiveSession())
        run.session->GetFile(offlineLogName, localCopyName(run.address));
    else
        endRun(run.address);
}

void Synchronizer::failAndEnd(Run& run, FtpOperation operation, const FtpResult& result)
{
    // endRun() destroys the run, so callers must not touch their reference after this call.
    fail(run, ftpCallName(operation), replyText(result), result.error);
    endRun(run.address);
}

void Synchronizer::lookForLog(const QString& address)
{
    Run* run = runOf(address);
    if (run && run->session->bActiveSession())
        run->session->ListDirectory();
    else if (run)
        endRun(address);
}

void Synchronizer::bookLocalCopy(Run& run, const FtpResult& download)
{
    const QString localCopy = programFile(localCopyName(run.address));
    const auto lines = readOfflineLog(localCopy);
    // The lines are in memory by now, so the copy goes whether or not it could be read.
    QFile::remove(localCopy);
    if (!lines) {
        fail(run, QStringLiteral("Lesen"), QStringLiteral("Datei nicht lesbar: ") + localCopy, 0);
        endRun(run.address);
        return;
    }
    // Booking thousands of lines holds the database for a while: on a thread of its own, so the
    // terminals are polled meanwhile.
    const QString address = run.address;
    // Set when an earlier file was deleted at the terminal but its lines could not be forgotten in
    // the database.
    const bool forget = m_deletedNotForgotten.contains(address);
    // Everything the thread needs is copied in, and the limit is looked up here on the calling
    // thread, so the thread does not touch the run.
    run.booking.reset(QThread::create([this, forget, address, names = run.names, lines = *lines,
                                       identity = fileIdentity(download), limit = m_lookups.largestHourCount()] {
        // True from the start when there is nothing to forget. If forgetting is due and fails,
        // nothing is booked and the address stays marked for the next run.
        bool forgotten = !forget;
        int records = 0;
        const bool booked = withBooking([&](OfflineBooking& booking) {
            // Lines remembered from a file that is gone already would hide equal new records.
            forgotten = forgotten || booking.forgetBooked(address);
            booking.setLargestHourCount(limit);
            if (!forgotten || !booking.bookDownload(address, names, lines, identity))
                return false;
            records = booking.bookedRecords();
            return true;
        });
        // Posts the result to this object's thread, so the run and the member sets are changed
        // there alone.
        QMetaObject::invokeMethod(
            this, [this, address, booked, forgotten, records] { bookingFinished(address, booked, forgotten, records); },
            Qt::QueuedConnection);
    }));
    run.booking->start();
}

void Synchronizer::bookingFinished(const QString& address, bool booked, bool forgotten, int records)
{
    Run* run = runOf(address);
    // The result is posted from inside the thread, which may still be finishing; its object must
    // not be destroyed before it has ended.
    run->booking->wait();
    run->booking.reset();
    if (forgotten)
        m_deletedNotForgotten.remove(address);
    // Only a committed booking may let the terminal's file go.
    if (booked) {
        // Counted per address before the deletion is tried, so a deletion that fails does not take
        // the booking back.
        ++m_bookedRuns[address];
        Q_EMIT linesBooked(records);
        run->session->DeleteFile(offlineLogName);
    } else {
        fail(*run, QStringLiteral("Buchen"), QStringLiteral("Datenbank nicht beschreibbar"), 0);
        endRun(address);
    }
}

void Synchronizer::deletionCompleted(Run& run, const FtpResult& result)
{
    // Copied, because the run and the address in it are destroyed in endRun().
    const QString address = run.address;
    if (result.ok()) {
        forgetDeletedFile(address);
    } else {
        fail(run, ftpCallName(FtpOperation::DeleteFile), replyText(result), result.error);
        // Only a refusal says for sure that the file is still there; a lost answer leaves it open.
        if (isRefusal(result))
            withBooking([&](OfflineBooking& booking) { return booking.deletionRefused(address); });
    }
    endRun(address);
}

// A failure here is not fatal: the address is noted, and the next booking for it forgets the old
// lines first. The note lives in memory only; after a restart the stored deletion mark has to tell
// the files apart.
void Synchronizer::forgetDeletedFile(const QString& address)
{
    if (withBooking([&](OfflineBooking& booking) { return booking.forgetBooked(address); }))
        m_deletedNotForgotten.remove(address);
    else
        m_deletedNotForgotten.insert(address);
}

// Opens a connection, runs the work on it and closes it again, all on the calling thread, because
// a Qt database connection may only be used in the thread that created it. False stands for a
// failed open as well as for failed work.
bool Synchronizer::withBooking(const std::function<bool(OfflineBooking&)>& work)
{
    // Runs book side by side, each on its own connection.
    static std::atomic<int> bookings{0};
    // The atomic counter gives each call its own name, even when two booking threads get here
    // together.
    const QString connectionName = QStringLiteral("synchronisation-%1").arg(++bookings);
    bool done = false;
    {
        // The inner block ends the booking object and the database handle before closeDatabase(),
        // since Qt wants no copies or queries in use when a connection is removed.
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

// Marks the run as failed but does not end it; that is left to the caller. A repeated text is kept
// out of the log, while the status and the failed() signal go out each time.
void Synchronizer::fail(Run& run, const QString& step, const QString& detail, int number)
{
    run.failed = true;
    const QString text =
        QStringLiteral("Synchronisation ") + run.address + QLatin1Char(' ') + step + QStringLiteral(": ") + detail;
    // The same failure again in the same outage adds nothing to the log.
    if (m_failures.value(run.address) != text)
        logError(runLocation, text, number);
    m_failures.insert(run.address, text);
    setStatus(QStringLiteral("Fehler beim Synchronisieren : ") + step);
    Q_EMIT failed(run.address, text);
}

// Takes the address by value: callers pass the one stored in the run, which is destroyed before
// finished() is emitted.
void Synchronizer::endRun(QString address)
{
    const auto found = m_runs.find(address);
    if (found == m_runs.end())
        return;
    std::unique_ptr<Run> run = std::move(found->second);
    // Removed before the signals, so a slot of finished() can start the same address again; idle()
    // is then not emitted.
    m_runs.erase(found);
    m_lastRunFailed = run->failed;
    // A run without failure ends the outage, so the next failure is logged even if its text is the
    // same as before.
    if (!run->failed)
        m_failures.remove(address);
    run.reset();
    Q_EMIT finished(address);
    if (m_runs.empty())
        Q_EMIT idle();
}
