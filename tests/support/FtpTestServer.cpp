/*
 * Runs a Python FTP server as a child process on a directory of its own and reports which commands
 * reached it. start() passes the options on as arguments and takes the port from the script's
 * output. exists(), read(), write() and writeLater() work on the served directory directly on
 * disk, without going through FTP. The command log is parsed anew on each call, with the verb as
 * the first word of a line and its time in seconds as the second.
 */
#include "tests/support/FtpTestServer.h"

#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString scriptPath()
{
    return QStringLiteral(TEST_SUPPORT_DIR "/ftp_test_server.py");
}

} // namespace

// The directory is made here because opening a file doesn't create its parent; write() can thus
// lay out files before start().
FtpTestServer::FtpTestServer()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("root"));
}

FtpTestServer::~FtpTestServer()
{
    stop();
}

bool FtpTestServer::start(const Options& options)
{
    stop();
    QStringList arguments = {scriptPath(),
                             QStringLiteral("--host"),
                             options.host,
                             QStringLiteral("--port"),
                             QString::number(options.port),
                             QStringLiteral("--dir"),
                             rootDir(),
                             QStringLiteral("--user"),
                             options.user,
                             QStringLiteral("--password"),
                             options.password,
                             QStringLiteral("--command-log"),
                             QDir(m_dir.path()).filePath(QStringLiteral("commands.log"))};
    // The option is repeated for each verb: STOR and DELE become "--refuse STOR --refuse DELE".
    for (const QString& verb : options.refuse)
        arguments << QStringLiteral("--refuse") << verb;
    for (const QString& verb : options.exitOn)
        arguments << QStringLiteral("--exit-on") << verb;
    for (const QString& verb : options.dropReply)
        arguments << QStringLiteral("--drop-reply") << verb;
    if (options.mute)
        arguments << QStringLiteral("--mute");
    m_process.setStandardErrorFile(QDir(m_dir.path()).filePath(QStringLiteral("server.log")), QIODevice::Append);
    // Debian's Python packages load in the system interpreter only.
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!m_process.waitForStarted(10000))
        return false;

    // The anchor without the multiline option matches only at the start of the text, so "PORT
    // 2121" has to come before any other output.
    static const QRegularExpression portLine(QStringLiteral("^PORT (\\d+)"));
    const QRegularExpressionMatch match = waitForOutput(m_process, portLine, 10000);
    if (match.hasMatch()) {
        // Host and port are set only on success; after a failed start or a stop() they still hold
        // the last good values.
        m_host = options.host;
        m_port = match.captured(1).toInt();
        return true;
    }
    stop();
    return false;
}

void FtpTestServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Ends the process without an orderly shutdown, then waits so that start() can use the same
    // QProcess again.
    m_process.kill();
    m_process.waitForFinished(10000);
}

bool FtpTestServer::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString FtpTestServer::rootDir() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("root"));
}

bool FtpTestServer::exists(const QString& name) const
{
    return QFileInfo::exists(QDir(rootDir()).filePath(name));
}

// A missing file and an empty one both give an empty array; exists() tells them apart.
QByteArray FtpTestServer::read(const QString& name) const
{
    QFile file(QDir(rootDir()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void FtpTestServer::write(const QString& name, const QByteArray& bytes) const
{
    QFile file(QDir(rootDir()).filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Writes the file and then moves its modification time, 60 for a minute ahead or a negative number
// for the past. The time has to come last, as writing would set it back to now. ReadWrite is used
// for the second opening because it keeps the contents.
void FtpTestServer::writeLater(const QString& name, const QByteArray& bytes, int seconds) const
{
    write(name, bytes);
    QFile file(QDir(rootDir()).filePath(name));
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime);
}

QStringList FtpTestServer::commandLines() const
{
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("commands.log")));
    // No log file means no commands, not an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList FtpTestServer::commands() const
{
    QStringList verbs;
    for (const QString& line : commandLines())
        verbs.append(line.section(QLatin1Char(' '), 0, 0));
    return verbs;
}

// Later matches overwrite earlier ones: "STOR 3.5" followed by "STOR 9.25" gives 9.25. The result
// is -1 when the verb never came, and the comparison is case-sensitive.
double FtpTestServer::lastArrival(const QString& verb) const
{
    double seconds = -1;
    for (const QString& line : commandLines())
        if (line.section(QLatin1Char(' '), 0, 0) == verb)
            seconds = line.section(QLatin1Char(' '), 1, 1).toDouble();
    return seconds;
}

// Without a log file this changes nothing, so it can be called before the first command.
void FtpTestServer::clearCommands() const
{
    QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("commands.log")));
}
