/*
 * Runs one cut of a terminal's offline log as a chain of asynchronous steps. cutRange checks the
 * input, takes hold of the terminal and connects; the session's finished signals and two
 * single-shot timers then lead through download, filtering, confirmation and upload. The local
 * copy carries the lines from step to step, while m_running, m_heldAddress and m_range describe
 * the current run. An early exit after the hold must go through endRun, which lets the
 * synchronisation have the terminal again.
 */
#include "station/OfflineWindow.h"

#include "core/offline/Synchronizer.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"
#include "core/support/ProgramDir.h"
#include "core/support/TextChecks.h"
#include "ui/MessageBox.h"
#include "ui_OfflineWindow.h"

#include <QFile>
#include <QTimer>
#include <utility>

namespace {

// Each start triggers the next step once, half a second later and from the event loop, so the step
// does not run inside the session signal that led to it.
QTimer* stepTimer(QObject* parent, const QString& name)
{
    auto* timer = new QTimer(parent);
    timer->setObjectName(name);
    timer->setInterval(500);
    timer->setSingleShot(true);
    return timer;
}

QLabel* statusPanel(QWidget* parent, const QString& name)
{
    auto* panel = new QLabel(parent);
    panel->setObjectName(name);
    return panel;
}

} // namespace

// The status panels must be created before openSession, which connects the session's status text
// to the first of them.
OfflineWindow::OfflineWindow(StationSettings& settings, Synchronizer& synchronizer, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_synchronizer(synchronizer), ui(std::make_unique<Ui::OfflineWindow>()),
      statusPanel1(nullptr), statusPanel2(nullptr), m_downloadTimer(stepTimer(this, QStringLiteral("Timer1"))),
      m_overwriteTimer(stepTimer(this, QStringLiteral("Timer2")))
{
    ui->setupUi(this);
    statusPanel1 = statusPanel(ui->status, QStringLiteral("statusPanel1"));
    statusPanel2 = statusPanel(ui->status, QStringLiteral("statusPanel2"));
    ui->status->addWidget(statusPanel1, 1);
    ui->status->addWidget(statusPanel2, 1);

    openSession();
    connect(m_downloadTimer, &QTimer::timeout, this, &OfflineWindow::downloadLog);
    connect(m_overwriteTimer, &QTimer::timeout, this, &OfflineWindow::askToOverwrite);
    connect(ui->Command1, &QPushButton::clicked, this, &OfflineWindow::cutRange);
    connect(ui->ipadresse, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            ui->Command1->setEnabled(true);
    });

    // Presets the last 30 days up to today: on 31 March the fields show 1 March and 31 March.
    const QDate today = Clock::today();
    ui->adatum->setText(shortDate(today.addDays(-30)));
    ui->edatum->setText(shortDate(today));
    for (int i = 0; i < m_settings.terminalCount(); ++i)
        ui->ipadresse->addItem(m_settings.terminal(i).address);
    ui->ipadresse->setCurrentIndex(ui->ipadresse->count() > 0 ? 0 : -1);
    ui->Command1->setEnabled(!ui->ipadresse->currentText().isEmpty());
}

// Gives up a terminal still held, so its synchronisation is not left waiting, and destroys the
// session while the widgets its signals write to still exist.
OfflineWindow::~OfflineWindow()
{
    endRun();
    m_session.reset();
    ui->FTP_dir->clear();
}

void OfflineWindow::cutRange()
{
    // The button stays enabled during a run, so a further click has to be ignored here; it would
    // otherwise overwrite the held address and the range in use.
    if (m_running)
        return;
    // Checked before the terminal is held, so a bad date can return without releasing anything.
    const auto range = readDateRange(ui->adatum->text(), ui->edatum->text());
    if (!range) {
        MessageBox::information(this, QStringLiteral("Fehlerhaftes Datum !"));
        return;
    }
    const QString address = ui->ipadresse->currentText().trimmed();
    // A copy taken while the terminal's synchronisation books the same file would bring its
    // lines back; the synchronisation waits while this window holds the file.
    if (!m_synchronizer.hold(address)) {
        MessageBox::information(this, QStringLiteral("Die Synchronisation mit diesem Terminal läuft gerade. "
                                                     "Bitte versuchen Sie es gleich noch einmal."));
        return;
    }
    // Set only after a successful hold, because endRun releases whatever address stands here.
    m_heldAddress = address;
    // Snapshot for putBack, which compares it with the count at upload time to detect a booking in
    // between.
    m_bookedRunsAtDownload = m_synchronizer.bookedRuns(address);
    // Kept for the whole run, so editing the date fields during the download does not change which
    // lines are cut.
    m_range = *range;
    m_running = true;
    ui->aListe->clear();
    ui->eListe->clear();
    // A session stays with its terminal: another terminal gets a session of its own, so its
    // log is never edited with the first terminal's file.
    if (!m_session->address().isEmpty() && m_session->address() != address)
        openSession();
    // Only a file downloaded by this run may be edited and put back.
    QFile::remove(programFile(offlineLogName));
    // When no connect is under way the download is scheduled here; otherwise ftpFinished schedules
    // it on the Connect result.
    if (!m_session->connect_ip(address))
        m_downloadTimer->start();
}

// Replaces the current session; the old one is destroyed and its signal connections go with it.
// The new session has to be connected to the panels and to ftpFinished again.
void OfflineWindow::openSession()
{
    m_session = std::make_unique<FtpSession>(loadFtpSettings(settingsFile()), &m_prompt);
    connect(m_session.get(), &FtpSession::statusChanged, statusPanel1, &QLabel::setText);
    connect(m_session.get(), &FtpSession::directoryChanged, ui->FTP_dir, &QPlainTextEdit::setPlainText);
    connect(m_session.get(), &FtpSession::finished, this, &OfflineWindow::ftpFinished);
}

// Moves the run on after a finished transfer. Directory listings and deletions only matter for
// display and leave the run's state alone.
void OfflineWindow::ftpFinished(FtpOperation operation, bool ok)
{
    switch (operation) {
    case FtpOperation::Connect:
        if (ok)
            m_session->ListDirectory();
        m_downloadTimer->start();
        break;
    case FtpOperation::GetFile:
        // cutRange removed the earlier local copy, so a file found here comes from this run.
        if (ok && FileExists(programFile(offlineLogName)))
            showKeptLines();
        else
            endRun();
        break;
    case FtpOperation::PutFile:
        if (ok)
            m_session->ListDirectory();
        endRun();
        break;
    case FtpOperation::DeleteFile:
    case FtpOperation::ListDirectory:
        break;
    }
}

void OfflineWindow::downloadLog()
{
    m_session->GetFile(offlineLogName);
}

// Shortens the local copy only; the terminal's file is untouched until putBack. With 120 lines
// read and 45 of them in the range, 75 are written back, listed and reported in the panel.
void OfflineWindow::showKeptLines()
{
    const QString localCopy = programFile(offlineLogName);
    const auto lines = readOfflineLog(localCopy);
    if (!lines) {
        endRun();
        return;
    }
    ui->aListe->addItems(*lines);
    const QStringList kept = linesOutsideRange(*lines, m_range);
    ui->eListe->addItems(kept);
    statusPanel2->setText(QString::number(kept.size()) + QStringLiteral("  Listeneinträge überarbeitet ..."));
    if (!writeOfflineLog(localCopy, kept)) {
        endRun();
        return;
    }
    m_overwriteTimer->start();
}

void OfflineWindow::askToOverwrite()
{
    // eListe is cleared at the start of a run and filled with the kept lines, so its count equals
    // the number of lines in the shortened file.
    const int n = ui->eListe->count();
    QString text = QStringLiteral("Soll die interne Datenbank wirklich mit ") + QString::number(n) +
                   QStringLiteral(" Einträgen überschrieben werden ?");
    if (n == 0)
        text += QStringLiteral("\r\rAchtung in diesem Fall wird die Datenbank koplett gelöscht !");
    // No is the default button, so pressing Enter does not overwrite the log.
    const auto answer = MessageBox::show(this, QStringLiteral("Statistik überschreiben"), text,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        putBack();
    else
        endRun();
}

void OfflineWindow::putBack()
{
    // A file booked since it was downloaded must not come back onto the terminal.
    if (m_synchronizer.bookedRuns(m_heldAddress) != m_bookedRunsAtDownload) {
        MessageBox::information(this, QStringLiteral("Die Datei wurde inzwischen synchronisiert und wird nicht "
                                                     "zurückgeschrieben. Bitte führen Sie den Vorgang erneut aus."));
        endRun();
        return;
    }
    // A refused start ends the run here; once the upload is started, its PutFile result ends it in
    // ftpFinished.
    if (!m_session->PutFile(offlineLogName))
        endRun();
}

// May be called repeatedly or without a run, as the destructor does. The exchange empties
// m_heldAddress before release is entered, so one hold is released once.
void OfflineWindow::endRun()
{
    m_running = false;
    if (!m_heldAddress.isEmpty())
        m_synchronizer.release(std::exchange(m_heldAddress, QString()));
}
