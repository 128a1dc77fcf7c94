/*
 * Fetches the offline log of one terminal at a time by FTP, books its lines into the database and
 * then deletes the log on the terminal. A run goes from startRun() through connecting, a short
 * pause, download, booking and deletion, each step started by the end of the one before. Every way
 * out leads through endRun(), which reports the address and starts the next waiting one. Since
 * m_session, m_address and m_terminalIndex belong to the current run, two runs must not overlap.
 */
#include "formSynchronize.h"

#include "OfflineBooking.h"
#include "OfflineLog.h"
#include "app/ProgramDir.h"
#include "db/Database.h"
#include "ini/Ini.h"
#include "log/Logs.h"
#include "settings/ModVars.h"
#include "ui_formSynchronize.h"

#include <QFile>
#include <QMdiSubWindow>
#include <QTimer>

namespace {

const QString runLocation = QStringLiteral(" Private Sub Timer1_Timer ");

// The synchronisation works on its own local copy, so it never meets the copy that the offline
// log window is editing.
const QString localCopyName = QStringLiteral("clog_sync.txt");

// Deletion is deferred because endRun() can be reached from a signal of the session itself, which
// must not be destroyed while it is still emitting.
void deleteLaterSession(FtpSession* session)
{
    if (session)
        session->deleteLater();
}

} // namespace

formSynchronize::formSynchronize(QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::formSynchronize>()), Timer1(new QTimer(this)),
      m_session(nullptr, deleteLaterSession)
{
    ui->setupUi(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &formSynchronize::Timer1_Timer);
}

formSynchronize::~formSynchronize()
{
    // Here the session is deleted at once, while the labels its signals are connected to still
    // exist.
    delete m_session.release();
}

// During a run, other addresses queue up in the order of the requests. The address being handled,
// or one already waiting, is not added again.
void formSynchronize::connect_ip(const QString& ip)
{
    if (!m_running)
        startRun(ip);
    else if (ip != m_address && !m_waiting.contains(ip))
        m_waiting.append(ip);
}

void formSynchronize::startRun(const QString& address)
{
    m_running = true;
    m_address = address;
    ui->ipadd->setText(address);
    ui->Label1->setText(QStringLiteral("Bitte warten ..."));
    ui->FTP_dir->clear();
    frame()->show();

    const auto index = terminalIndexOf(modVars(), address);
    if (!index) {
        logError(runLocation, QStringLiteral("Kein Terminal mit der Adresse ") + address, 0);
        // Ending from the event loop lets connect_ip() return before finished() is emitted, and
        // keeps a queue of unknown addresses from nesting startRun() and endRun() ever deeper.
        QTimer::singleShot(0, this, &formSynchronize::endRun);
        return;
    }
    m_terminalIndex = *index;
    m_session.reset(new FtpSession(loadFtpSettings(settingsFile()), FtpSession::ErrorReporting::Unattended, this));
    connect(m_session.get(), &FtpSession::statusChanged, ui->Label1, &QLabel::setText);
    connect(m_session.get(), &FtpSession::directoryChanged, ui->FTP_dir, &QPlainTextEdit::setPlainText);
    connect(m_session.get(), &FtpSession::finished, this, &formSynchronize::ftpFinished);
    m_session->connect_ip(address);
}

void formSynchronize::ftpFinished(FtpOperation operation, bool ok)
{
    switch (operation) {
    case FtpOperation::Connect:
        // The result is not looked at here: after the 500 ms pause, Timer1_Timer() checks whether
        // there is an active session and ends the run if not.
        Timer1->start();
        break;
    case FtpOperation::GetFile:
        if (ok && m_session->bActiveSession())
            bookLocalCopy();
        else
            endRun();
        break;
    case FtpOperation::DeleteFile:
        // If the deletion failed, the log may still be on the terminal, so its booked lines stay
        // remembered and are not booked again with the next download.
        if (ok)
            forgetDeletedFile(m_address);
        endRun();
        break;
    case FtpOperation::PutFile:
    case FtpOperation::ListDirectory:
        break;
    }
}

void formSynchronize::Timer1_Timer()
{
    if (m_session->bActiveSession())
        m_session->GetFile(offlineLogName, localCopyName);
    else
        endRun();
}

void formSynchronize::bookLocalCopy()
{
    const QString localCopy = programFile(localCopyName);
    const auto lines = readOfflineLog(localCopy);
    // The copy is removed whether or not it could be read, so the next run does not come across
    // old contents.
    QFile::remove(localCopy);
    if (!lines) {
        logError(runLocation, QStringLiteral("Datei nicht lesbar: ") + localCopy, 0);
        endRun();
        return;
    }
    const TerminalNames names = terminalNames(modVars(), m_terminalIndex);
    const bool booked = withBooking([&](OfflineBooking& booking) {
        // Lines remembered from a file that is gone already would hide equal new records.
        if (m_deletedNotForgotten.contains(m_address) && !booking.forgetBooked(m_address))
            return false;
        m_deletedNotForgotten.remove(m_address);
        return booking.bookDownload(m_address, names, *lines);
    });
    // Only a committed booking may let the terminal's file go.
    if (booked)
        m_session->DeleteFile(offlineLogName);
    else
        endRun();
}

// If forgetting fails, the address is noted in m_deletedNotForgotten, and bookLocalCopy() makes up
// for it before it books the terminal's next log.
void formSynchronize::forgetDeletedFile(const QString& address)
{
    if (withBooking([&](OfflineBooking& booking) { return booking.forgetBooked(address); }))
        m_deletedNotForgotten.remove(address);
    else
        m_deletedNotForgotten.insert(address);
}

// Runs the work on a connection opened just for it and returns its result, or false if the
// database does not open. The object's own address in the connection name keeps it apart from
// other connections.
bool formSynchronize::withBooking(const std::function<bool(OfflineBooking&)>& work)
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

void formSynchronize::endRun()
{
    Timer1->stop();
    m_session.reset();
    // The address is kept for the signal and the run's state cleared before it is emitted, so a
    // receiver can call connect_ip() and start a new run straight away.
    const QString address = m_address;
    m_running = false;
    m_address.clear();
    m_terminalIndex = -1;
    Q_EMIT finished(address);
    // A receiver of finished() may already have started the next run.
    if (!m_running && !m_waiting.isEmpty())
        startRun(m_waiting.takeFirst());
    if (!m_running)
        frame()->hide();
}

// Inside an MDI area the surrounding subwindow has to be shown and hidden, otherwise an empty
// frame would remain; elsewhere it is the window itself.
QWidget* formSynchronize::frame()
{
    auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget());
    return subWindow ? static_cast<QWidget*>(subWindow) : this;
}
