/*
 * Lets a caller start FTP calls that run on a second thread. The public operations wrap their
 * arguments in a job and pass it to start(), which queues it for a worker living on that thread.
 * The worker runs the job against its client and signals the result back to deliver(), where the
 * state changes and the public signals go out. Both sides share an atomic cancel flag, and a
 * generation number raised by close() tells late results from current ones.
 */
#include "core/offline/FtpSession.h"

#include "core/support/ProgramDir.h"
#include "core/support/UserPrompt.h"

#include <QThread>

// ErrorOut() builds its messages from these names. A value outside the enumeration gives a null
// string.
QString ftpCallName(FtpOperation operation)
{
    switch (operation) {
    case FtpOperation::Connect:
        return QStringLiteral("InternetConnect");
    case FtpOperation::GetFile:
        return QStringLiteral("FtpGetFile");
    case FtpOperation::PutFile:
        return QStringLiteral("FtpPutFile");
    case FtpOperation::DeleteFile:
        return QStringLiteral("FtpDeleteFile");
    case FtpOperation::ListDirectory:
        return QStringLiteral("FtpFindFirstFile");
    }
    return QString();
}

// Owns the client on the session's thread, so the connection is also closed there.
class FtpWorker : public QObject {
    Q_OBJECT

public:
    // The client gets a bare pointer to the flag, so m_cancel must be declared before m_client: it
    // is then set up first and destroyed last.
    FtpWorker(const FtpSettings& settings, std::shared_ptr<std::atomic<bool>> cancel)
        : m_cancel(std::move(cancel)), m_client(settings, m_cancel.get())
    {
    }

    void run(quint64 generation, FtpOperation operation, const QString& ip,
             const std::function<FtpResult(FtpClient&)>& job)
    {
        // Emitted on the session's thread; the queued connection carries copies of the arguments
        // to deliver() on the other side.
        Q_EMIT done(generation, operation, ip, job(m_client));
    }

    void closeConnection() { m_client.disconnect(); }

Q_SIGNALS:
    void done(quint64 generation, FtpOperation operation, const QString& ip, const FtpResult& result);

private:
    // A share of the flag, because the worker can outlive the session that set it.
    std::shared_ptr<std::atomic<bool>> m_cancel;
    FtpClient m_client;
};

FtpSession::FtpSession(const FtpSettings& settings, UserPrompt* prompt)
    : QObject(nullptr), m_prompt(prompt), m_cancel(std::make_shared<std::atomic<bool>>(false)), m_thread(new QThread),
      m_worker(new FtpWorker(settings, m_cancel))
{
    m_thread->setObjectName(QStringLiteral("ftp"));
    // Must come before the first job is queued, because an invoked call runs in the thread its
    // object belongs to.
    m_worker->moveToThread(m_thread);
    connect(m_worker, &FtpWorker::done, this, &FtpSession::deliver, Qt::QueuedConnection);
    // Nobody waits for the thread, so its object is deleted through the event loop once it has
    // finished.
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
}

FtpSession::~FtpSession()
{
    *m_cancel = true;
    // The lambda holds copies of both pointers because the session is gone by the time it runs. It
    // waits behind jobs already queued, and the worker is deleted in its own thread as the event
    // loop ends.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, thread = m_thread] {
            worker->deleteLater();
            thread->quit();
        },
        Qt::QueuedConnection);
}

bool FtpSession::connect_ip(const QString& ip)
{
    if (!m_open || m_active || m_connecting)
        return false;
    // Set before the answer is known, so that a second call is refused until deliver() clears it.
    m_connecting = true;
    const QString host = ip.trimmed();
    return start(
        FtpOperation::Connect, [host](FtpClient& client) { return client.connectTo(host); }, host);
}

bool FtpSession::GetFile(const QString& name)
{
    return GetFile(name, name);
}

bool FtpSession::GetFile(const QString& name, const QString& localName)
{
    // The path is worked out now and captured by value, since the job runs later on the other
    // thread.
    const QString localPath = programFile(localName);
    return start(FtpOperation::GetFile,
                 [name, localPath](FtpClient& client) { return client.download(name, localPath); });
}

bool FtpSession::PutFile(const QString& name)
{
    // Judged at the time of the call, so an upload cannot be queued behind a connect that is still
    // under way.
    if (!m_active)
        return false;
    const QString localPath = programFile(name);
    return start(FtpOperation::PutFile,
                 [name, localPath](FtpClient& client) { return client.upload(localPath, name); });
}

bool FtpSession::DeleteFile(const QString& name)
{
    return start(FtpOperation::DeleteFile, [name](FtpClient& client) { return client.remove(name); });
}

bool FtpSession::ListDirectory()
{
    return start(FtpOperation::ListDirectory, [](FtpClient& client) { return client.list(); });
}

void FtpSession::ClearDirectory()
{
    setDirectory(QString());
}

void FtpSession::close()
{
    *m_cancel = true;
    // A job started in generation 0 that answers after this step is dropped by deliver(), because
    // the count is then 1. Dropped results no longer lower m_pending, which is why it is zeroed
    // here.
    ++m_generation;
    m_pending = 0;
    m_open = false;
    m_active = false;
    m_connecting = false;
    m_address.clear();
    // Queued so that the client is closed on its own thread, after the job that is still running
    // there.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->closeConnection(); }, Qt::QueuedConnection);
    ClearDirectory();
}

// Stamps the job with the current generation and counts it as pending. The worker's single event
// loop runs jobs one at a time, in the order of the calls.
bool FtpSession::start(FtpOperation operation, Job job, const QString& ip)
{
    ++m_pending;
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, generation = m_generation, operation, ip, job = std::move(job)] {
            worker->run(generation, operation, ip, job);
        },
        Qt::QueuedConnection);
    return true;
}

void FtpSession::deliver(quint64 generation, FtpOperation operation, const QString& ip, const FtpResult& result)
{
    if (generation != m_generation)
        return;
    // The state changes before any signal goes out, so a slot that asks isBusy() or
    // bActiveSession() gets the new answer.
    --m_pending;
    if (operation == FtpOperation::Connect) {
        m_connecting = false;
        m_active = result.ok();
    }
    // An empty directory arrives as an error, yet it keeps the session open and only sets a status
    // text; finished() still reports it as not ok.
    if (result.ok())
        reportSuccess(operation, ip, result);
    else if (operation == FtpOperation::ListDirectory && result.error == FtpError::noMoreFiles)
        Q_EMIT statusChanged(QStringLiteral("Das Verzeichnis ist leer!"));
    else
        ErrorOut(result.error, ftpCallName(operation), result);
    // ErrorOut() may have closed the session by now. Both signals still follow, and the listener
    // then finds bActiveSession() false.
    Q_EMIT completed(operation, result);
    Q_EMIT finished(operation, result.ok());
}

void FtpSession::reportSuccess(FtpOperation operation, const QString& ip, const FtpResult& result)
{
    switch (operation) {
    case FtpOperation::Connect:
        m_address = ip;
        break;
    case FtpOperation::GetFile:
        Q_EMIT statusChanged(QStringLiteral("Datei erfolgreich geladen"));
        break;
    case FtpOperation::PutFile:
        Q_EMIT statusChanged(QStringLiteral("erfolgreich abgeschlossen !"));
        break;
    case FtpOperation::DeleteFile:
        Q_EMIT statusChanged(QStringLiteral("Log Datei gelöscht ..."));
        break;
    case FtpOperation::ListDirectory: {
        // Starts from the existing text, so two listings in a row stand one after the other unless
        // ClearDirectory() comes between them. Publishing once after the loop gives one
        // directoryChanged() per listing.
        QString text = m_directory;
        for (const FtpEntry& entry : result.entries)
            text +=
                entry.name + QStringLiteral("  ") + QString::number(entry.size & 0xffffffffu) + QStringLiteral("\r\n");
        setDirectory(text);
        break;
    }
    }
}

void FtpSession::ErrorOut(int dError, const QString& szCallFunction, const FtpResult& result)
{
    if (m_prompt)
        ErrorOutInteractive(dError, szCallFunction, result);
    else
        ErrorOutUnattended(dError, szCallFunction);
}

void FtpSession::ErrorOutInteractive(int dError, const QString& szCallFunction, const FtpResult& result)
{
    // A server's refusal is shown first with its reply code and text; the question about closing
    // follows for every error.
    if (dError == FtpError::extendedError) {
        m_prompt->inform(szCallFunction + QStringLiteral(" Extd Err: ") + QString::number(result.responseCode) +
                         QLatin1Char(' ') + result.responseText);
    }
    const QString question = szCallFunction + QStringLiteral(" Err: ") + QString::number(dError) +
                             QStringLiteral("\r\nVerbindung und Session schließen ?");
    if (m_prompt->ask(QStringLiteral("Fehler !"), question))
        close();
}

void FtpSession::ErrorOutUnattended(int dError, const QString& szCallFunction)
{
    // Other errors close the session without a status text; completed() then carries the error
    // number to the listener.
    if (dError == FtpError::extendedError)
        Q_EMIT statusChanged(QStringLiteral("Fehler beim Synchronisieren : ") + szCallFunction);
    close();
}

void FtpSession::setDirectory(const QString& text)
{
    m_directory = text;
    Q_EMIT directoryChanged(m_directory);
}

#include "FtpSession.moc"
