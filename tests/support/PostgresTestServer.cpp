/*
 * Creates and drives a private PostgreSQL cluster through its command-line tools and gives tests
 * superuser sessions on it. start() runs initdb on first use and picks a port once, so a restarted
 * server keeps its address and data. When the test is root, runTool() switches to the postgres
 * user, and what that user must reach is handed over first. execute() sends statements through one
 * cached session and replaces it after a failure. The destructor closes the connections before it
 * stops the server.
 */
#include "tests/support/PostgresTestServer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Debian's directory for version 15, whose server tools are not on the usual PATH; the final slash
// lets a tool name be appended.
const QString binDir = QStringLiteral("/usr/lib/postgresql/15/bin/");
const QString serviceUser = QStringLiteral("postgres");

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// PostgreSQL refuses to run as root: the tree becomes the postgres user's.
bool handOver(const QString& path)
{
    // The entry lies in storage owned by the C library: it is used at once and not freed.
    const passwd* user = ::getpwnam("postgres");
    if (!user)
        return false;
    const QByteArray native = QFile::encodeName(path);
    return ::chown(native.constData(), user->pw_uid, user->pw_gid) == 0;
}

int freeLoopbackPort()
{
    // Port 0 lets the system choose. The probe closes when it leaves scope, which frees the number
    // for the server; 0 means failure.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

QString randomPassword()
{
    QString password;
    // bounded(26) gives 0 to 25, so the letters run from a to z and need no quoting.
    for (int i = 0; i < 24; ++i)
        password += QLatin1Char(char('a' + QRandomGenerator::global()->bounded(26)));
    return password;
}

} // namespace

PostgresTestServer::PostgresTestServer()
{
    // The postgres user must reach the directory when the test runs as root.
    if (runningAsRoot())
        handOver(m_dir.path());
}

PostgresTestServer::~PostgresTestServer()
{
    for (const QString& name : std::as_const(m_connections)) {
        {
            // false keeps database() from reopening a closed session. The block ends this handle
            // before removeDatabase(), which expects none in use.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // The data goes with the directory, so an orderly shutdown would gain nothing.
    if (m_running)
        stop(true);
}

QString PostgresTestServer::dataDir() const
{
    return m_dir.filePath(QStringLiteral("data"));
}

bool PostgresTestServer::runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    // Merged output puts what the tool writes to stderr into m_error as well.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The test's own working directory may be closed to the postgres user; this one was handed
    // over.
    process.setWorkingDirectory(m_dir.path());
    // The -- ends runuser's own options, so -D and the like reach the tool.
    if (runningAsRoot())
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), serviceUser, QStringLiteral("--"), binDir + tool} + arguments);
    else
        process.start(binDir + tool, arguments);
    // Two minutes exceed the 60 seconds pg_ctl gets in start(), so pg_ctl reports its own timeout
    // first. A tool that could not be started fails here too.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = tool + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool PostgresTestServer::initialise()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    m_superPassword = randomPassword();
    const QString passwordFile = m_dir.filePath(QStringLiteral("superuser.pw"));
    QFile file(passwordFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_superPassword.toUtf8()) < 0)
        return false;
    // Closing flushes the password to disk before initdb, a separate process, reads it.
    file.close();
    if (runningAsRoot())
        handOver(passwordFile);
    // The fixed locale and encoding keep sorting independent of the machine's settings; --no-sync
    // saves time on data that is thrown away.
    m_initialised = runTool(QStringLiteral("initdb"),
                            {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), superUser(),
                             QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("--auth-local=trust"),
                             QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                             QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")});
    return m_initialised;
}

bool PostgresTestServer::start()
{
    if (m_running)
        return true;
    if (!m_initialised && !initialise())
        return false;
    // Chosen only once, so clients can reconnect to the same port after a restart.
    if (m_port == 0)
        m_port = freeLoopbackPort();
    // -k puts the Unix socket into the temporary directory, as the default place may not be
    // writable, and -F turns off fsync for speed. The string is split at blanks, so the path must
    // hold none.
    const QString options =
        QStringLiteral("-h 127.0.0.1 -p %1 -k %2 -F -c max_connections=150").arg(m_port).arg(m_dir.path());
    // With -w pg_ctl returns once the server accepts connections, so connect() can follow at once.
    m_running =
        runTool(QStringLiteral("pg_ctl"), {QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"),
                                           QStringLiteral("60"), QStringLiteral("-D"), dataDir(), QStringLiteral("-l"),
                                           m_dir.filePath(QStringLiteral("log")), QStringLiteral("-o"), options});
    return m_running;
}

bool PostgresTestServer::stop(bool immediate)
{
    if (!m_running)
        return true;
    const bool stopped =
        runTool(QStringLiteral("pg_ctl"),
                {QStringLiteral("stop"), QStringLiteral("-w"), QStringLiteral("-D"), dataDir(), QStringLiteral("-m"),
                 immediate ? QStringLiteral("immediate") : QStringLiteral("fast")});
    // After a failed stop the server still counts as running, and the destructor tries again.
    m_running = !stopped;
    return stopped;
}

QSqlDatabase PostgresTestServer::connect(const QString& database)
{
    // The object's address separates several servers in one process. The list only grows, so the
    // number is not reused.
    const QString name = QStringLiteral("pgtest-%1-%2").arg(quintptr(this)).arg(m_connections.size());
    m_connections << name;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(host());
    db.setPort(m_port);
    db.setDatabaseName(database);
    db.setUserName(superUser());
    db.setPassword(m_superPassword);
    // The connection is returned even when opening failed; callers check isOpen() and error().
    if (!db.open())
        m_error = db.lastError().text();
    return db;
}

bool PostgresTestServer::execute(const QString& statement)
{
    // A session ended by a restart is opened afresh once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Empty on first use and after a failure. Any failed statement, not just one with a lost
        // session, is sent a second time in a new session.
        if (m_admin.isEmpty()) {
            const QSqlDatabase db = connect(QStringLiteral("postgres"));
            m_admin = db.connectionName();
        }
        QSqlQuery query(QSqlDatabase::database(m_admin, false));
        if (query.exec(statement))
            return true;
        m_error = query.lastError().text();
        // Releases the query's hold on the session before that is closed. The closed connection
        // stays in m_connections for the destructor to remove.
        query = QSqlQuery();
        QSqlDatabase::database(m_admin, false).close();
        m_admin.clear();
    }
    return false;
}

bool PostgresTestServer::createUserAndDatabase(const QString& user, const QString& password, const QString& database)
{
    // Two calls, because CREATE DATABASE cannot run inside a transaction block; the role comes
    // first as the database names it as owner. The values go into the text unescaped, so they must
    // not contain quotes.
    return execute(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(user, password)) &&
           execute(QStringLiteral("CREATE DATABASE \"%1\" OWNER \"%2\"").arg(database, user));
}

bool PostgresTestServer::terminateSessions(const QString& applicationName)
{
    // True means the query ran, even when no session had that name.
    return execute(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '%1'")
            .arg(applicationName));
}

double PostgresTestServer::cpuSeconds() const
{
    QFile pidFile(dataDir() + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    // The first line of postmaster.pid is the main server process's id; without the file the
    // result is 0.
    const QByteArray postmaster = pidFile.readLine().trimmed();
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    double seconds = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        // Skips directories that are not processes and processes that ended after the listing.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // Fields after the command name, which is in parentheses and may hold blanks.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Counted from the process state at 0, the parent's id is at 1 and user and system time
        // are at 11 and 12, hence at least 13 fields.
        if (fields.size() < 13)
            continue;
        // Session and background processes are children of the main one, so the parent's id finds
        // them. At 100 ticks a second, 150 user and 50 system ticks add 2 seconds.
        const bool isServer = pid.toUtf8() == postmaster || fields[1] == postmaster;
        if (isServer)
            seconds += (fields[11].toDouble() + fields[12].toDouble()) / ticks;
    }
    return seconds;
}
