/*
 * Turns the signals of a synchronizer into what the window shows, and passes requests and queries
 * straight on to it. A failure is noted by address as it happens, cleared when that address runs
 * again, and looked at once the synchronizer is idle.
 */
#include "station/SynchronizeWindow.h"

#include "core/offline/Synchronizer.h"
#include "ui_SynchronizeWindow.h"

#include <QMdiSubWindow>

SynchronizeWindow::SynchronizeWindow(Synchronizer& synchronizer, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::SynchronizeWindow>()), m_synchronizer(synchronizer)
{
    ui->setupUi(this);
    connect(&synchronizer, &Synchronizer::started, this, &SynchronizeWindow::showRun);
    connect(&synchronizer, &Synchronizer::statusChanged, ui->Label1, &QLabel::setText);
    connect(&synchronizer, &Synchronizer::directoryChanged, ui->FTP_dir, &QPlainTextEdit::setPlainText);
    connect(&synchronizer, &Synchronizer::finished, this, &SynchronizeWindow::finished);
    // The text is saved now because Label1 follows the status and later runs overwrite it.
    connect(&synchronizer, &Synchronizer::failed, this, [this](const QString& address) {
        m_failures.insert(address, m_synchronizer.statusText());
        m_lastFailure = address;
    });
    connect(&synchronizer, &Synchronizer::idle, this, &SynchronizeWindow::showIdle);
}

SynchronizeWindow::~SynchronizeWindow() = default;

void SynchronizeWindow::connect_ip(const QString& ip)
{
    m_synchronizer.synchronize(ip);
}

bool SynchronizeWindow::isRunning() const
{
    return m_synchronizer.isRunning();
}

QString SynchronizeWindow::runningAddress() const
{
    return m_synchronizer.runningAddress();
}

QStringList SynchronizeWindow::waitingAddresses() const
{
    return m_synchronizer.waitingAddresses();
}

void SynchronizeWindow::showRun(const QString& address)
{
    m_failures.remove(address);
    ui->ipadd->setText(address);
    frame()->show();
}

void SynchronizeWindow::showIdle()
{
    if (m_failures.isEmpty()) {
        frame()->hide();
        return;
    }
    // The latest failure may have been cleared by a newer run of its address while others remain.
    // Any remaining one will do then; QHash has no fixed order.
    if (!m_failures.contains(m_lastFailure))
        m_lastFailure = m_failures.constBegin().key();
    ui->ipadd->setText(m_lastFailure);
    ui->Label1->setText(m_failures.value(m_lastFailure));
}

// Inside an MDI area the subwindow must be shown and hidden, or its empty frame would stay behind.
QWidget* SynchronizeWindow::frame()
{
    auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget());
    return subWindow ? static_cast<QWidget*>(subWindow) : this;
}
