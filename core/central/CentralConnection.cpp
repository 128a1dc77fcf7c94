/*
 * Opens PostgreSQL connections through Qt's QPSQL driver, for writing or for reading only, and
 * closes them by name. Both ways of opening check the settings first and then meet in connect,
 * which registers the connection and returns it with an error text that is empty on success. A
 * connection opened here stays registered under its name until closeCentralConnection, which has
 * to come after the QSqlDatabase copies are gone; test shows the whole order.
 */
#include "core/central/CentralConnection.h"

#include "core/central/CentralSchema.h"
#include "core/support/TextLater.h"

#include <QFileInfo>
#include <QSqlError>
#include <QStringList>
#include <QThread>

namespace {

// Connect options for libpq. A value is quoted; Qt splits options at ';', so a path holding one
// cannot be named.
QString quotedOption(const QString& key, QString value)
{
    // Backslashes come first. The other way round, the backslash added before a quote would be
    // doubled: it's would become it\\'s, which libpq reads as an escaped backslash followed by the
    // end of the value.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return key + QStringLiteral("='") + value + QLatin1Char('\'');
}

// The keepalives give up after 10 s of silence and 3 probes 5 s apart, about 25 s in all. Sent
// data that stays unacknowledged ends the connection after 20000 ms, and connecting to a host may
// take 10 s.
QString connectOptions(const CentralSettings& settings, bool readOnly, const QString& applicationName)
{
    // A silent network cut ends a query within about half a minute instead of never.
    QStringList options = {QStringLiteral("connect_timeout=10"),
                           QStringLiteral("keepalives=1"),
                           QStringLiteral("keepalives_idle=10"),
                           QStringLiteral("keepalives_interval=5"),
                           QStringLiteral("keepalives_count=3"),
                           QStringLiteral("tcp_user_timeout=20000"),
                           quotedOption(QStringLiteral("sslmode"), settings.sslMode),
                           quotedOption(QStringLiteral("application_name"), applicationName)};
    // Makes the server refuse writes in the session's transactions by default, whatever the user's
    // rights are.
    if (readOnly)
        options << quotedOption(QStringLiteral("options"), QStringLiteral("-c default_transaction_read_only=on"));
    const QString passFile = centralPasswordFile();
    // A password in the settings takes precedence over the file. With neither, libpq falls back on
    // its own defaults.
    if (settings.password.isEmpty() && QFileInfo::exists(passFile) && !passFile.contains(QLatin1Char(';')))
        options << quotedOption(QStringLiteral("passfile"), passFile);
    return options.join(QLatin1Char(';'));
}

QString errorText(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

} // namespace

// A problem in the settings returns before anything is registered under the name, with an invalid
// db.
CentralConnection CentralConnection::open(const CentralSettings& settings, const QString& connectionName)
{
    if (const QString problem = settings.problem(); !problem.isEmpty())
        return CentralConnection{QSqlDatabase(), problem};
    return connect(settings, connectionName, false, QStringLiteral("tallero"));
}

CentralConnection CentralConnection::openReadOnly(const CentralSettings& settings, const QString& connectionName,
                                                  const QString& applicationName)
{
    if (const QString problem = settings.readingProblem(); !problem.isEmpty())
        return CentralConnection{QSqlDatabase(), problem};
    return connect(settings, connectionName, true, applicationName);
}

// Registers the name even when open() then fails, so the caller has to close it in that case as
// well. A connection already registered under the name is replaced by addDatabase.
CentralConnection CentralConnection::connect(const CentralSettings& settings, const QString& connectionName,
                                             bool readOnly, const QString& applicationName)
{
    CentralConnection connection;
    connection.db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!connection.db.isValid()) {
        connection.error = QStringLiteral("Der PostgreSQL-Treiber von Qt (QPSQL) ist nicht installiert.");
        return connection;
    }
    connection.db.setHostName(settings.server);
    connection.db.setPort(settings.port);
    connection.db.setDatabaseName(settings.database);
    connection.db.setUserName(settings.user);
    connection.db.setPassword(settings.password);
    // Takes effect when the connection is opened, so it has to be set before open().
    connection.db.setConnectOptions(connectOptions(settings, readOnly, applicationName));
    if (!connection.db.open())
        connection.error = errorText(connection.db.lastError());
    return connection;
}

QString CentralConnection::test(const CentralSettings& settings)
{
    // The thread's id keeps tests running at the same time in different threads from taking over
    // each other's connection.
    const QString name = QStringLiteral("zentrale-test-%1").arg(quintptr(QThread::currentThreadId()));
    QString result;
    {
        // The inner block ends the life of this QSqlDatabase copy before the name is removed; Qt
        // warns and leaves the copy unusable when one is still held.
        CentralConnection connection = open(settings, name);
        if (!connection.ok())
            result = QStringLiteral("Verbindung fehlgeschlagen: ") + connection.error;
        else if (const QString problem = upgradeCentralSchema(connection.db); !problem.isEmpty())
            result = QStringLiteral("Verbunden, aber das Schema der Zentrale ließ sich nicht anlegen: ") + problem;
        else
            result = QStringLiteral("Verbindung erfolgreich: Die Zentrale ist bereit.");
    }
    closeCentralConnection(name);
    return result;
}

void closeCentralConnection(const QString& connectionName)
{
    {
        // False keeps Qt from opening a closed connection just to close it. For a name never
        // registered, as after a settings problem in test, the calls do nothing.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

void testCentralConnectionLater(const CentralSettings& settings, QObject* receiver,
                                const std::function<void(const QString&)>& done)
{
    // The settings are captured by value, because the caller's object may be gone when the other
    // thread reads them.
    computeTextLater([settings] { return CentralConnection::test(settings); }, receiver, done);
}
