#pragma once

#include "tests/support/HttpTestSupport.h"

#include <QProcess>
#include <QtTest>

#include <csignal>
#include <unistd.h>

// tallerod (or another program of the system) run for one program directory, as a user or systemd
// starts it.
class ServiceProcess {
public:
    explicit ServiceProcess(const QString& home, const QString& executable = program())
        : m_home(home), m_executable(executable)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The program directory comes from --home alone.
        environment.remove(QStringLiteral("TALLERO_HOME"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(environment);
    }
    ~ServiceProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    static QString program() { return QStringLiteral(TEST_BIN_DIR "/tallerod"); }

    void setEnvironment(const QString& name, const QString& value)
    {
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert(name, value);
        process.setProcessEnvironment(environment);
    }

    // Starts with at most this many open descriptors (soft and hard), as a small system would.
    void limitOpenFiles(int descriptors) { m_openFiles = descriptors; }

    void start()
    {
        const QStringList arguments = {QStringLiteral("--home"), m_home};
        if (m_openFiles > 0)
            process.start(QStringLiteral("prlimit"), QStringList{QStringLiteral("--nofile=%1:%1").arg(m_openFiles),
                                                                 QStringLiteral("--"), m_executable} +
                                                         arguments);
        else if (m_asNobody)
            process.start(QStringLiteral("setpriv"),
                          QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                      QStringLiteral("--clear-groups"), m_executable} +
                              arguments);
        else
            process.start(m_executable, arguments);
    }

    // Starts as the unprivileged user nobody, who may enter the given directory; false where the
    // switch is not possible or nobody cannot run the program here.
    bool runAsNobody(const QString& enteredDirectory)
    {
        m_asNobody = ::geteuid() == 0 &&
                     QFile::setPermissions(enteredDirectory,
                                           QFile::permissions(enteredDirectory) | QFile::ReadOther | QFile::ExeOther);
        if (!m_asNobody)
            return false;
        QProcess version;
        version.start(QStringLiteral("setpriv"),
                      {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), m_executable, QStringLiteral("--version")});
        m_asNobody =
            version.waitForFinished(30000) && version.exitStatus() == QProcess::NormalExit && version.exitCode() == 0;
        return m_asNobody;
    }

    // Runs to its end; the exit code, or -1 when it did not end within 30 s.
    int run()
    {
        start();
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // True once the status API at this address answers.
    bool waitForApi(const QString& base)
    {
        return QTest::qWaitFor([&] { return httpGet(base + QStringLiteral("/api/terminals")).status == 200; }, 15000);
    }

    // SIGTERM, then the exit code (-1 when it did not end normally within 15 s).
    int terminate()
    {
        // A process that has ended has no id: kill(0) would stop the test's own process group.
        if (process.state() != QProcess::Running)
            return -1;
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }

    void killHard()
    {
        if (process.state() != QProcess::Running)
            return;
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished();
    }

    QString standardError() { return QString::fromUtf8(process.readAllStandardError()); }

    QProcess process;

private:
    QString m_home;
    QString m_executable;
    bool m_asNobody = false;
    int m_openFiles = 0;
};
