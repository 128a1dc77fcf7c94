#include "station/SynchronizeWindow.h"

#include "core/offline/OfflineBooking.h"
#include "core/offline/OfflineLog.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "core/support/Logs.h"
#include "core/support/ProgramDir.h"
#include "ui_SynchronizeWindow.h"

#include <QFile>
#include <QMdiSubWindow>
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

SynchronizeWindow::SynchronizeWindow(StationSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), m_settings(settings), ui(std::make_unique<Ui::SynchronizeWindow>()),
      Timer1(new QTimer(this)), m_session(nullptr, deleteLaterSession)
{
    ui->setupUi(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &SynchronizeWindow::Timer1_Timer);
}

SynchronizeWindow::~SynchronizeWindow()
{
    delete m_session.release();
}

void SynchronizeWindow::connect_ip(const QString& ip)
{
    if (!m_running)
        startRun(ip);
    else if (ip != m_address && !m_waiting.contains(ip))
        m_waiting.append(ip);
}

void SynchronizeWindow::startRun(const QString& address)
{
    m_running = true;
    m_address = address;
    ui->ipadd->setText(address);
    ui->Label1->setText(QStringLiteral("Bitte warten ..."));
    ui->FTP_dir->clear();
    frame()->show();

    const auto index = m_settings.terminalIndexOf(address);
    if (!index) {
        logError(runLocation, QStringLiteral("Kein Terminal mit der Adresse ") + address, 0);
        QTimer::singleShot(0, this, &SynchronizeWindow::endRun);
        return;
    }
    m_terminalIndex = *index;
    m_session.reset(new FtpSession(loadFtpSettings(settingsFile()), nullptr));
    connect(m_session.get(), &FtpSession::statusChanged, ui->Label1, &QLabel::setText);
    connect(m_session.get(), &FtpSession::directoryChanged, ui->FTP_dir, &QPlainTextEdit::setPlainText);
    connect(m_session.get(), &FtpSession::finished, this, &SynchronizeWindow::ftpFinished);
    m_session->connect_ip(address);
}

void SynchronizeWindow::ftpFinished(FtpOperation operation, bool ok)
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

void SynchronizeWindow::Timer1_Timer()
{
    if (m_session->bActiveSession())
        m_session->GetFile(offlineLogName, localCopyName);
    else
        endRun();
}

void SynchronizeWindow::bookLocalCopy()
{
    const QString localCopy = programFile(localCopyName);
    const auto lines = readOfflineLog(localCopy);
    QFile::remove(localCopy);
    if (!lines) {
        logError(runLocation, QStringLiteral("Datei nicht lesbar: ") + localCopy, 0);
        endRun();
        return;
    }
    const TerminalNames names = terminalNames(m_settings, m_terminalIndex);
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

void SynchronizeWindow::forgetDeletedFile(const QString& address)
{
    if (withBooking([&](OfflineBooking& booking) { return booking.forgetBooked(address); }))
        m_deletedNotForgotten.remove(address);
    else
        m_deletedNotForgotten.insert(address);
}

bool SynchronizeWindow::withBooking(const std::function<bool(OfflineBooking&)>& work)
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

void SynchronizeWindow::endRun()
{
    Timer1->stop();
    m_session.reset();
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

QWidget* SynchronizeWindow::frame()
{
    auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget());
    return subWindow ? static_cast<QWidget*>(subWindow) : this;
}
