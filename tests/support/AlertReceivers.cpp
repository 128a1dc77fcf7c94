/*
 * Runs a Python script as a child process that takes mail and webhook calls, and turns what it
 * logged into structs. start() launches it and learns the real ports from its standard output, so
 * the ports and webhookUrl() mean something only after start() has returned true. The script gets
 * the path of received.jsonl in the temporary directory, and entries() reads that file afresh on
 * each call, for mails() and hooks() alike. The results therefore stay readable after stop().
 */
#include "tests/support/AlertReceivers.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

AlertReceivers::AlertReceivers() = default;

AlertReceivers::~AlertReceivers()
{
    stop();
}

bool AlertReceivers::start(const Options& options)
{
    stop();
    QStringList arguments = {QStringLiteral(TEST_SUPPORT_DIR "/alert_receivers.py"),
                             QStringLiteral("--log"),
                             QDir(m_dir.path()).filePath(QStringLiteral("received.jsonl")),
                             QStringLiteral("--smtp-port"),
                             QString::number(options.smtpPort),
                             QStringLiteral("--http-port"),
                             QString::number(options.httpPort),
                             QStringLiteral("--http-status"),
                             QString::number(options.httpStatus)};
    if (!options.user.isEmpty())
        arguments << QStringLiteral("--user") << options.user << QStringLiteral("--password") << options.password;
    if (options.starttls)
        arguments << QStringLiteral("--starttls-dir") << m_dir.path();
    // Appending keeps the messages of earlier runs across a restart. The file also keeps them
    // apart from standard output, which is searched for the ports.
    m_process.setStandardErrorFile(QDir(m_dir.path()).filePath(QStringLiteral("receivers.log")), QIODevice::Append);
    // Debian's Python packages load in the system interpreter only.
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    // "SMTP 2525" and "HTTP 8080" give 2525 and 8080; \s+ also spans a line break, so both may
    // stand on one line or on two.
    static const QRegularExpression ports(QStringLiteral("SMTP (\\d+)\\s+HTTP (\\d+)"));
    const QRegularExpressionMatch match = waitForOutput(m_process, ports, 20000);
    if (!match.hasMatch()) {
        // The process may still be running without having reported its ports, so it is ended
        // before the failure is returned. The port members keep their former values.
        stop();
        return false;
    }
    m_smtpPort = match.captured(1).toInt();
    m_httpPort = match.captured(2).toInt();
    return true;
}

// Does nothing when no process runs, so start() and the destructor can call it unconditionally.
// Waiting after the kill matters because a QProcess can't be started again until the old process
// has ended.
void AlertReceivers::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

QString AlertReceivers::webhookUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/tallero").arg(m_httpPort);
}

QString AlertReceivers::caFile() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("cert.pem"));
}

QVector<QJsonObject> AlertReceivers::entries(const QString& kind) const
{
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("received.jsonl")));
    QVector<QJsonObject> result;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // The piece after the last line break is empty, and a half-written line doesn't parse. Both
    // give an empty object whose kind is an empty string, so neither passes for "mail" or "hook".
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value(QStringLiteral("kind")).toString() == kind)
            result.append(entry);
    }
    return result;
}

QVector<AlertReceivers::Mail> AlertReceivers::mails() const
{
    QVector<Mail> result;
    for (const QJsonObject& entry : entries(QStringLiteral("mail"))) {
        Mail mail;
        // A missing key is no error: it gives an empty string, an empty list or false.
        mail.from = entry.value(QStringLiteral("from")).toString();
        for (const QJsonValue& to : entry.value(QStringLiteral("to")).toArray())
            mail.to.append(to.toString());
        mail.user = entry.value(QStringLiteral("user")).toString();
        mail.tls = entry.value(QStringLiteral("tls")).toBool();
        mail.subject = entry.value(QStringLiteral("subject")).toString();
        mail.body = entry.value(QStringLiteral("body")).toString();
        result.append(mail);
    }
    return result;
}

QVector<AlertReceivers::Hook> AlertReceivers::hooks() const
{
    QVector<Hook> result;
    // The braces fill Hook by position, so the order here must follow its fields.
    for (const QJsonObject& entry : entries(QStringLiteral("hook")))
        result.append({entry.value(QStringLiteral("authorization")).toString(),
                       entry.value(QStringLiteral("content_type")).toString(),
                       entry.value(QStringLiteral("body")).toObject()});
    return result;
}
