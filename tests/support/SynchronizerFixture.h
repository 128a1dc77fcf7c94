/*
 * Gives synchroniser tests a database, local FTP servers and the lookups a synchroniser works
 * from. The constructor opens the database under the connection name "check", which the row reader
 * and the statement runner use again later. The setters change fields that the lookups read when
 * they are called, so a new port or name takes effect without building new lookups. The free
 * functions at the end prepare server options, read a log and drive one run up to its finished
 * signal.
 */
#pragma once

#include "core/offline/Synchronizer.h"
#include "core/storage/Database.h"
#include "tests/support/OfflineTestSupport.h"

#include <QHash>
#include <QSqlQuery>
#include <memory>
#include <vector>

// The program directory of a station with terminals at the given addresses, its database, one
// terminal FTP server per address (all on the same port, as terminals are) and a synchronizer
// that knows these terminals under their addresses and the inputs "IN1" and "OUT1".
class SynchronizerFixture {
public:
    explicit SynchronizerFixture(const QStringList& addresses = {QStringLiteral("127.0.0.1")})
    {
        OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("check"), OpenMode::ReadWrite);
        // A failed check marks the test as failed and leaves the constructor early, so m_servers
        // is then empty.
        QVERIFY2(opened.ok(), qPrintable(opened.error));
        // The first server is started with port 0, and the port it then reports is passed to the
        // later ones. If the first reports 40001, the second is started on its own address with
        // 40001 too.
        int port = 0;
        for (const QString& address : addresses) {
            auto server = std::make_unique<FtpTestServer>();
            FtpTestServer::Options options;
            options.host = address;
            options.port = port;
            QVERIFY(server->start(options));
            port = server->port();
            m_servers.push_back(std::move(server));
            m_terminals.insert(address, TerminalNames{address, QStringLiteral("IN1"), QStringLiteral("OUT1")});
        }
        m_ftp.port = port;
    }
    // The body runs before the members are destroyed, so the connection is closed while the
    // directory of its file still exists.
    ~SynchronizerFixture() { closeDatabase(QStringLiteral("check")); }

    // Servers are numbered in the order of the constructor's addresses, followed by those from
    // addTerminal(); at() throws for an index beyond them.
    FtpTestServer& server(int i = 0) { return *m_servers.at(static_cast<size_t>(i)); }

    // Restarts terminal i's server on its port and directory, with other behaviour.
    void restart(int i, FtpTestServer::Options options)
    {
        // Host and port in the given options are overwritten, so the terminal stays reachable
        // where the lookups say it is.
        options.host = server(i).host();
        options.port = server(i).port();
        QVERIFY(server(i).start(options));
    }

    // The address stays the key and just the name changes; an unknown address would get a new
    // entry.
    void rename(const QString& address, const QString& name) { m_terminals[address].name = name; }
    // Changes what the lookups report and where addTerminal() starts its server; servers already
    // running keep their port.
    void setFtpPort(int port) { m_ftp.port = port; }
    void setFtpPassword(const QString& password) { m_ftp.password = password; }
    void setConnectTimeout(int seconds) { m_ftp.connectTimeoutSeconds = seconds; }
    void setLargestHourCount(qint32 count) { m_largestHourCount = count; }

    // One more terminal at this address, served by a server started with these options.
    FtpTestServer& addTerminal(const QString& address, FtpTestServer::Options options)
    {
        auto server = std::make_unique<FtpTestServer>();
        options.host = address;
        options.port = m_ftp.port;
        // QVERIFY contains a plain return and does not compile in a function returning a
        // reference, so a failed start is a warning and the terminal is still registered.
        if (!server->start(options))
            qWarning("the server of %s did not start", qPrintable(address));
        m_servers.push_back(std::move(server));
        m_terminals.insert(address, TerminalNames{address, QStringLiteral("IN1"), QStringLiteral("OUT1")});
        return *m_servers.back();
    }

    Synchronizer::Lookups lookups()
    {
        // The functions capture this, so they must not be called after the fixture is gone. An
        // unknown address yields nullopt.
        return {[this](const QString& address) -> std::optional<TerminalNames> {
                    const auto found = m_terminals.constFind(address);
                    return found == m_terminals.cend() ? std::nullopt : std::optional(found.value());
                },
                [this] { return m_ftp; }, [this] { return m_largestHourCount; }};
    }

    QStringList rows()
    {
        QStringList result;
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("check")));
        query.exec(QStringLiteral("SELECT IP, Eingang, Stunde, Haeufigkeit FROM tblstatistik ORDER BY rowid"));
        while (query.next()) {
            result << query.value(0).toString() + QLatin1Char('|') + query.value(1).toString() + QLatin1Char('|') +
                          query.value(2).toString() + QLatin1Char('=') + query.value(3).toString();
        }
        return result;
    }

    bool exec(const QString& statement)
    {
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("check")));
        return query.exec(statement);
    }

    // Declared first, so it is ready before the constructor body asks for databaseFile() and is
    // destroyed after the servers.
    TempProgramDir dir;

private:
    // Held by pointer so that references from server() and addTerminal() stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<FtpTestServer>> m_servers;
    QHash<QString, TerminalNames> m_terminals;
    FtpSettings m_ftp;
    qint32 m_largestHourCount = 20000;
};

// Host and port are left alone here because restart() and addTerminal() fill them in.
inline FtpTestServer::Options refusing(const QString& verb)
{
    FtpTestServer::Options options;
    options.refuse << verb;
    return options;
}

inline FtpTestServer::Options dyingOn(const QString& verb)
{
    FtpTestServer::Options options;
    options.exitOn << verb;
    return options;
}

inline QStringList programLogLines(const QString& name)
{
    // A file that cannot be opened gives the same empty list as an empty one.
    QFile file(programFile(name));
    return file.open(QIODevice::ReadOnly) ? textLines(file.readAll()) : QStringList();
}

// Asks for a synchronisation and waits until a run has ended; the addresses reported finished.
template <typename Runner>
QStringList synchroniseAndWait(Runner& runner, void (Runner::*ask)(const QString&), const QString& address)
{
    // Connected before the request so that signals sent during the call are recorded too; wait()
    // itself returns on the next emission after it begins.
    QSignalSpy finished(&runner, &Runner::finished);
    (runner.*ask)(address);
    if (!finished.wait(30000))
        qWarning("the synchronisation did not end");
    QStringList addresses;
    for (const auto& arguments : finished)
        addresses << arguments.at(0).toString();
    return addresses;
}
