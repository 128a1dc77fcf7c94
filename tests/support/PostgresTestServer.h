#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A throw-away PostgreSQL 15 cluster on a free loopback port: created by initdb in a temporary
// directory, started and stopped with pg_ctl (as the postgres user when the test runs as root),
// removed with the object. Host connections need a password (scram-sha-256).
class PostgresTestServer {
public:
    PostgresTestServer();
    ~PostgresTestServer();
    PostgresTestServer(const PostgresTestServer&) = delete;
    PostgresTestServer& operator=(const PostgresTestServer&) = delete;

    // initdb on first use, then start; false with error() when it could not.
    bool start();
    // Fast shutdown (sessions ended, data kept); immediate is a crash-like stop.
    bool stop(bool immediate = false);
    bool isRunning() const { return m_running; }
    QString error() const { return m_error; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    static QString superUser() { return QStringLiteral("postgres"); }
    QString superPassword() const { return m_superPassword; }

    // As the superuser on database postgres; false with error() on failure. Not for outside
    // input: tests pass their own fixed names.
    bool execute(const QString& statement);
    // A login role with a password and a database it owns.
    bool createUserAndDatabase(const QString& user, const QString& password, const QString& database);
    // Ends every session of the application name (a cut connection, seen from the client).
    bool terminateSessions(const QString& applicationName);

    // A superuser connection to database, under a connection name of its own (closed with the server).
    QSqlDatabase connect(const QString& database);

    // Seconds of CPU the server's processes have used so far.
    double cpuSeconds() const;

private:
    bool initialise();
    bool runTool(const QString& tool, const QStringList& arguments);
    QString dataDir() const;

    QTemporaryDir m_dir;
    int m_port = 0;
    QString m_superPassword;
    bool m_initialised = false;
    bool m_running = false;
    QString m_error;
    QStringList m_connections;
    QString m_admin; // the superuser session on database postgres
};
