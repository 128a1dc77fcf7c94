#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real FTP server (pyftpdlib) on a loopback address, serving a temporary directory to one
// user, like a counting terminal does. Stopped when the object goes.
class FtpTestServer {
public:
    struct Options {
        QString host = QStringLiteral("127.0.0.1");
        int port = 0; // 0: a free port
        QString user = QStringLiteral("orvane");
        QString password = QStringLiteral("qoj");
        QStringList refuse;    // command verbs answered with 550
        QStringList exitOn;    // command verbs on which the server dies without answering
        QStringList dropReply; // command verbs carried out, then the connection closes without a reply
        bool mute = false;     // accepts connections and never greets
    };

    FtpTestServer();
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // Starts (or restarts) the server on the same directory; false when it did not come up.
    bool start(const Options& options);
    bool start() { return start(Options()); }
    void stop();
    bool isRunning() const;
    int port() const { return m_port; }
    QString host() const { return m_host; }

    // Files of the served directory.
    QString rootDir() const;
    bool exists(const QString& name) const;
    QByteArray read(const QString& name) const;
    void write(const QString& name, const QByteArray& bytes) const;
    // Writes the file as a terminal would a while later: with a modification time of its own.
    void writeLater(const QString& name, const QByteArray& bytes, int seconds) const;

    // Command verbs the server received so far, in order.
    QStringList commands() const;
    // When the verb last arrived, in seconds of the monotonic clock; -1 when it never came.
    double lastArrival(const QString& verb) const;
    void clearCommands() const;

private:
    QStringList commandLines() const;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_host;
    int m_port = 0;
};
