#pragma once

#include "core/offline/FtpClient.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class FtpWorker;
class QThread;
class UserPrompt;

enum class FtpOperation { Connect, GetFile, PutFile, DeleteFile, ListDirectory };

// The FTP session a window owns from its load to its unload. One session serves one terminal:
// the first address that connected stays in use until the session is closed. Every operation
// runs on the session's own thread and reports back through finished(); calls made meanwhile
// are queued in order. Destroying the session never waits for the network: work still running
// is cancelled and the thread ends on its own.
class FtpSession : public QObject {
    Q_OBJECT

public:
    // With a prompt the user is told of errors and decides whether to close the session; without
    // one a server's refusal becomes a status text and the session closes at once.
    FtpSession(const FtpSettings& settings, UserPrompt* prompt);
    ~FtpSession() override;

    bool bActiveSession() const { return m_active; }
    bool isOpen() const { return m_open; }
    bool isBusy() const { return m_pending > 0; }
    QString address() const { return m_address; }
    QString directoryText() const { return m_directory; }

    // Each returns true when it started an operation; exactly one finished() follows it.
    // Only when no connection is open or being opened; never switches to another address.
    bool connect_ip(const QString& ip);
    // Into the program directory's file of the same name, or of localName.
    bool GetFile(const QString& name);
    bool GetFile(const QString& name, const QString& localName);
    // Only while connected; replaces the remote file.
    bool PutFile(const QString& name);
    bool DeleteFile(const QString& name);
    // Appends "name  size" lines to the directory text.
    bool ListDirectory();
    void ClearDirectory();
    // Ends the session for good: running work is cancelled, its results are dropped.
    void close();

Q_SIGNALS:
    void finished(FtpOperation operation, bool ok);
    // Comes just before finished(), with what the server answered.
    void completed(FtpOperation operation, const FtpResult& result);
    void statusChanged(const QString& text);
    void directoryChanged(const QString& text);

private:
    using Job = std::function<FtpResult(FtpClient&)>;
    bool start(FtpOperation operation, Job job, const QString& ip = QString());
    void deliver(quint64 generation, FtpOperation operation, const QString& ip, const FtpResult& result);
    void reportSuccess(FtpOperation operation, const QString& ip, const FtpResult& result);
    void ErrorOut(int dError, const QString& szCallFunction, const FtpResult& result);
    void ErrorOutInteractive(int dError, const QString& szCallFunction, const FtpResult& result);
    void ErrorOutUnattended(int dError, const QString& szCallFunction);
    void setDirectory(const QString& text);

    UserPrompt* m_prompt;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QThread* m_thread;
    FtpWorker* m_worker;
    bool m_open = true;
    bool m_active = false;
    bool m_connecting = false;
    int m_pending = 0;
    quint64 m_generation = 0;
    QString m_address;
    QString m_directory;
};

// The name of the failing call, as reported by ErrorOut.
QString ftpCallName(FtpOperation operation);
