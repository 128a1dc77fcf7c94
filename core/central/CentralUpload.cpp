/*
 * Owns the upload's thread from the caller's side: start builds a worker from freshly loaded
 * settings and moves it to a new thread, stop ends both. While the worker exists, nudges and live
 * states reach it as queued calls, and its status comes back as a signal kept in m_status. With
 * the upload switched off there is no thread, and start clears the outbox from the local file
 * instead.
 */
#include "core/central/CentralUpload.h"

#include "core/central/CentralOutbox.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "core/support/Logs.h"

#include <QFileInfo>
#include <QThread>

namespace {

// A query stuck on a cut network ends by the connection's own timeouts well within this.
constexpr unsigned long stopWaitMs = 30000;

} // namespace

CentralUpload::CentralUpload(const QString& settingsFile, const QString& databasePath, QObject* parent)
    : QObject(parent), m_settingsFile(settingsFile), m_databasePath(databasePath)
{
    qRegisterMetaType<CentralStatus>();
    qRegisterMetaType<StoreLiveState>();
}

CentralUpload::~CentralUpload()
{
    stop();
}

void CentralUpload::start()
{
    if (m_thread)
        return;
    const CentralSettings settings = CentralSettings::load(m_settingsFile);
    if (!settings.active) {
        removeOutbox();
        setStatus({});
        return;
    }
    m_thread = new QThread(this);
    m_worker = new CentralUploadWorker(settings, m_databasePath, m_timing);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_worker, &CentralUploadWorker::begin);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // A report still queued from a worker already stopped is dropped.
    connect(m_worker, &CentralUploadWorker::statusChanged, this,
            [this, worker = m_worker](const CentralStatus& status) {
                if (worker == m_worker)
                    setStatus(status);
            });
    m_thread->start();
}

void CentralUpload::stop()
{
    if (!m_thread)
        return;
    // Called directly, since a queued call would wait behind a running upload pass; finish is
    // queued because it has to close the connections in the worker's own thread.
    m_worker->requestStop();
    QMetaObject::invokeMethod(m_worker, &CentralUploadWorker::finish, Qt::QueuedConnection);
    if (!m_thread->wait(stopWaitMs)) {
        // Never destroy a running thread; the process ends it.
        writeErrorLog(QStringLiteral("Zentrale: Die Übertragung hat nicht rechtzeitig beendet."));
        m_thread->setParent(nullptr);
    } else {
        delete m_thread;
    }
    m_thread = nullptr;
    m_worker = nullptr;
    setStatus({});
}

void CentralUpload::restart()
{
    stop();
    start();
}

void CentralUpload::nudge()
{
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, &CentralUploadWorker::nudge, Qt::QueuedConnection);
}

void CentralUpload::setLiveState(StoreLiveState state)
{
    if (!m_worker)
        return;
    fillSince(state);
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, state] { worker->setLiveState(state); }, Qt::QueuedConnection);
}

// Keeps a terminal's since while its state stays the same: offline first handed in at 10:00 and
// again at 10:05 without a since still says 10:00. Only the last report is remembered, so a
// terminal left out of one report starts afresh.
void CentralUpload::fillSince(StoreLiveState& state)
{
    QHash<int, StoreLiveState::Terminal> terminals;
    for (StoreLiveState::Terminal& terminal : state.terminals) {
        const auto last = m_lastTerminals.constFind(terminal.number);
        if (!terminal.since.isValid())
            terminal.since =
                last != m_lastTerminals.cend() && last->state == terminal.state ? last->since : Clock::now();
        terminals.insert(terminal.number, terminal);
    }
    m_lastTerminals = terminals;
}

void CentralUpload::setStatus(const CentralStatus& status)
{
    m_status = status;
    Q_EMIT statusChanged(m_status);
}

void CentralUpload::removeOutbox()
{
    if (!QFileInfo::exists(m_databasePath))
        return;
    const QString name = QStringLiteral("zentrale-aus-%1").arg(quintptr(this));
    {
        OpenedDatabase opened = openDatabase(m_databasePath, name, OpenMode::ReadWrite);
        if (opened.ok())
            CentralOutbox::remove(opened.db);
    }
    // Closed only after the block above has released its database handle; Qt cannot remove a
    // connection cleanly while a copy of it is in use.
    closeDatabase(name);
}
