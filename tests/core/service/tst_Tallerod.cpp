/*
 * End-to-end tests that start the counting service as a separate process and observe it only from
 * outside: its exit code, standard error, files, database and HTTP API. A test writes settings
 * into a temporary program directory and, where passages matter, lets a simulated terminal on a
 * loopback address play people walking through. Counts travel from that terminal through the
 * service into the database and the API, where the tests poll for them with timeouts. Addresses
 * and ports are fixed, so a service must have ended before the next one can listen on the same
 * address.
 */
#include "core/calibration/AuditStore.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseBackup.h"
#include "tests/support/AuditFixture.h"
#include "tests/support/ChromiumRun.h"
#include "tests/support/CountFixture.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QJsonObject>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Has to match the Adresse that writeSettings puts under [Dienst]. No Port is written there, so
// 8470 is the port the service uses when the settings name none.
const QString apiBase = QStringLiteral("http://127.0.12.110:8470");

// One terminal on 127.0.12.11 and the API on its own loopback address.
void writeSettings(const TempProgramDir& dir, const QByteArray& dienst = "Adresse=127.0.12.110\r\n")
{
    // The argument goes last in the file, so a caller can replace the address and also append
    // whole further sections, as the test with [Sabotage] does. Passing it drops the default
    // Adresse, which the caller then has to supply itself.
    dir.write(QStringLiteral("einstellung.ini"),
              "[Verbindung]\r\nAnzahl=1\r\nAdresse0=127.0.12.11\r\n[Namenszuweisungen]\r\nIPName0=Nord\r\n"
              "[Dienst]\r\n" +
                  dienst);
}

QStringList programEvents(const TempProgramDir& dir)
{
    // Returns the reasons in the order the rows were inserted, because it sorts by rowid, and
    // restricts them to rows whose Terminal is 'alle'. The inner braces destroy the query and the
    // database handle before closeDatabase is called with the connection's name; Qt complains
    // about a connection that is removed while still in use.
    QStringList result;
    {
        OpenedDatabase opened =
            openDatabase(dir.file(QStringLiteral("tallero.mdb")), QStringLiteral("events"), OpenMode::ReadOnly);
        QSqlQuery query(opened.db);
        query.exec(QStringLiteral("SELECT Grund FROM tblSabotage WHERE Terminal='alle' ORDER BY rowid"));
        while (query.next())
            result << query.value(0).toString();
    }
    closeDatabase(QStringLiteral("events"));
    return result;
}

// Passages of one input in the program directory's database.
int programTotal(const TempProgramDir& dir, const QString& input)
{
    // Stays 0 when the query fails, and also when there are no rows yet, since SUM then yields
    // NULL and toInt turns that into 0. Tests can therefore poll this function before the first
    // passage is written.
    int total = 0;
    {
        OpenedDatabase opened =
            openDatabase(dir.file(QStringLiteral("tallero.mdb")), QStringLiteral("totals"), OpenMode::ReadOnly);
        QSqlQuery query(opened.db);
        query.prepare(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE Eingang=?"));
        query.addBindValue(input);
        if (query.exec() && query.next())
            total = query.value(0).toInt();
    }
    closeDatabase(QStringLiteral("totals"));
    return total;
}

// The service counting at the terminal: its API answers and it polls the terminal.
bool startCounting(ServiceProcess& service, SimulatedTerminal& terminal, const QString& base = apiBase)
{
    // The terminal listens before the service starts, so the first connection attempt already
    // finds it. A false result means that listening, the API or the terminal connection failed;
    // the service may be running by then.
    if (!terminal.listen())
        return false;
    service.start();
    if (!service.waitForApi(base) || !QTest::qWaitFor([&] { return terminal.inputConnected(); }, 10000))
        return false;
    // A connection alone does not mean that the inputs have been read, so the service gets a
    // moment to poll them at rest before a caller breaks the first beam.
    QTest::qWait(200);
    return true;
}

// The socket systemd listens on for a service's state: every datagram received, in order.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path) : m_path(path)
    {
        // Non-blocking, so that received() can empty the queue and return instead of waiting for
        // another datagram. Close-on-exec keeps the descriptor out of the service process that the
        // test starts.
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // The address was zeroed and at most 100 bytes are copied, which keeps the name inside
        // sun_path and terminated. The path must not be longer than that, or the bound name would
        // differ from the one path() hands to the service.
        std::memcpy(address.sun_path, name.constData(), size_t(std::min<qsizetype>(name.size(), 100)));
        m_bound = ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket() { ::close(m_socket); }

    bool bound() const { return m_bound; }
    QString path() const { return m_path; }
    // Each call drains what has arrived since the last one and appends it to the list, so the
    // result covers the whole life of the socket and index 0 stays the first message. The loop
    // ends when recv reports an empty queue with -1.
    QStringList received()
    {
        char datagram[512];
        for (ssize_t size; (size = ::recv(m_socket, datagram, sizeof datagram, 0)) > 0;)
            m_received << QString::fromUtf8(datagram, int(size)).trimmed();
        return m_received;
    }

private:
    QString m_path;
    int m_socket = -1;
    bool m_bound = false;
    QStringList m_received;
};

// Floor 1 of the door on 127.0.56.11, IN1 in and OUT1 out, its API on 127.0.56.110; the ten
// days before today counted 100 in and 80 out each.
const QString balanceApi = QStringLiteral("http://127.0.56.110:8470");

// The etagen argument lands in the [Etagen] section at the end of the settings; empty leaves that
// section without entries. The rows are written before the service starts, so it finds the history
// in its database.
void writeBalanceShop(const TempProgramDir& dir, const QByteArray& etagen)
{
    dir.write(QStringLiteral("einstellung.ini"),
              "[Verbindung]\r\nAnzahl=1\r\nAdresse0=127.0.56.11\r\nAnzahlEinheiten0=2\r\n"
              "[Namenszuweisungen]\r\nIPName0=Tor\r\nInput00=IN1\r\nInput10=OUT1\r\n"
              "[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=1\r\netagenZaehler10=127.0.56.11\r\n"
              "[Dienst]\r\nAdresse=127.0.56.110\r\n[Etagen]\r\n" +
                  etagen);
    QList<CountRow> rows;
    const QDate today = QDate::currentDate();
    // Starts at 1 to leave today empty, so that today's occupancy comes from the simulated
    // passages alone. Ten days add up to 1000 in and 800 out, the ratio 1.25 that the balance test
    // expects.
    for (int back = 1; back <= 10; ++back) {
        rows.append({QStringLiteral("Tor"), QStringLiteral("IN1"), today.addDays(-back), 11, 100});
        rows.append({QStringLiteral("Tor"), QStringLiteral("OUT1"), today.addDays(-back), 17, 80});
    }
    writeCountRows(rows, dir.file(QStringLiteral("tallero.mdb")));
}

// People walking through one after the other: firstInput, then secondInput.
void walkThrough(SimulatedTerminal& terminal, int firstInput, int secondInput, int people)
{
    // The order of the inputs gives the direction: 1 then 0 is counted on IN1 as an entry, 0 then
    // 1 is an exit.
    for (int person = 0; person < people; ++person) {
        bool fallen = false;
        terminal.passage(firstInput, secondInput, 200, 250, [&fallen] { fallen = true; });
        // The next passage must not begin before this one has run through. On a timeout the macro
        // records the failure and returns from this helper only, so the calling test goes on to
        // its next check.
        QTRY_VERIFY(fallen);
        // Both beams clear for a few polls before the next person.
        QTest::qWait(200);
    }
}

QJsonObject firstFloor()
{
    // Asks the service anew on each call, so two calls can show different states. Tests first wait
    // for the occupancy to settle and then compare the other fields.
    return httpGet(balanceApi + QStringLiteral("/api/floors")).json()[0].toObject();
}

} // namespace

// Each test builds its own program directory, so no database, lock or log carries over from one to
// the next. Slots ending in _data supply the rows for the test of the same name.
class TestTallerod : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void helpAndVersion()
    {
        const QString help = toolOutput(ServiceProcess::program(), {QStringLiteral("--help")});
        QVERIFY(help.contains(QStringLiteral("--home <DIR>")));
        QVERIFY(help.contains(QStringLiteral("Zähldienst")));
        QCOMPARE(toolOutput(ServiceProcess::program(), {QStringLiteral("--version")}).trimmed(),
                 QStringLiteral("tallerod %1.%2").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR));
    }

    void linksNoWindowOrGuiLibrary()
    {
        const QString libraries = toolOutput(QStringLiteral("ldd"), {ServiceProcess::program()});
        // The two libraries that must be present prove that ldd delivered a real list; with empty
        // output the two negative checks below would pass without testing anything. ldd also lists
        // indirect dependencies, so a GUI library pulled in by another library fails here too.
        QVERIFY(libraries.contains(QStringLiteral("libQt6Core")));
        QVERIFY(libraries.contains(QStringLiteral("libmicrohttpd")));
        QVERIFY(!libraries.contains(QStringLiteral("libQt6Widgets")));
        QVERIFY(!libraries.contains(QStringLiteral("libQt6Gui")));
    }

    // Follows one orderly life of the service: the lock file exists while it counts and is gone
    // after SIGTERM, the exit code is 0, and the database holds the start followed by the end.
    // Standard error is compared as a whole, so one additional warning makes the test fail.
    void countsAndRecordsItsEndOnSigterm()
    {
        TempProgramDir dir;
        writeSettings(dir);
        SimulatedTerminal terminal(QHostAddress(QStringLiteral("127.0.12.11")));
        ServiceProcess service(dir.path());
        QVERIFY(startCounting(service, terminal));
        terminal.passage(1, 0);
        QTRY_COMPARE_WITH_TIMEOUT(httpGet(apiBase + QStringLiteral("/api/terminals"))
                                      .json()[0]
                                      .toObject()
                                      .value(QStringLiteral("inputs"))
                                      .toArray()[0]
                                      .toObject()
                                      .value(QStringLiteral("dayTotal"))
                                      .toInt(),
                                  1, 10000);
        QVERIFY(QFile::exists(dir.file(QStringLiteral("tallero.lock"))));
        QCOMPARE(service.terminate(), 0);
        QCOMPARE(programEvents(dir), QStringList({QStringLiteral("Programmstart"), QStringLiteral("Programmende")}));
        QVERIFY(!QFile::exists(dir.file(QStringLiteral("tallero.lock"))));
        // An administrator reading the journal learns what runs where.
        QCOMPARE(service.standardError(),
                 QStringLiteral("tallerod zählt: Programmverzeichnis %1, Terminals: 1, Statusseite %2/\n")
                     .arg(dir.path(), apiBase));
    }

    // Clients of the status API never take the descriptors a terminal needs to reconnect, not even
    // slow ones that the idle timeout does not close.
    void terminalsReconnectWhileTheApiIsFlooded()
    {
        TempProgramDir dir;
        writeSettings(dir);
        SimulatedTerminal terminal(QHostAddress(QStringLiteral("127.0.12.11")));
        ServiceProcess service(dir.path());
        // Set before the start, so the limit applies to the service from its first descriptor. The
        // 300 clients below outnumber the 256 descriptors and would use them up if the service
        // accepted them all.
        service.limitOpenFiles(256);
        QVERIFY(startCounting(service, terminal));
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < 300; ++i) {
            slow.push_back(std::make_unique<QTcpSocket>());
            slow.back()->bind(QHostAddress(QStringLiteral("127.0.13.%1").arg(1 + i / 10)));
            slow.back()->connectToHost(QHostAddress(QStringLiteral("127.0.12.110")), 8470);
        }
        // Declared after the sockets and therefore destroyed before them, so the timer cannot fire
        // into a vector that is already gone. Every half second each client sends one more letter
        // of a request that never completes, which keeps the connections from being idle.
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, [&slow] {
            for (const auto& socket : slow)
                socket->write("G");
        });
        drip.start(500);
        QTest::qWait(1500);
        // Drops the connections only after the flood has built up, so the service must find
        // descriptors for both terminal connections under load. The passage is then checked in the
        // database, which needs no free API connection.
        terminal.dropConnections();
        QTRY_VERIFY_WITH_TIMEOUT(terminal.inputConnected() && terminal.secondConnected(), 10000);
        terminal.passage(1, 0);
        QTRY_COMPARE_WITH_TIMEOUT(programTotal(dir, QStringLiteral("IN1")), 1, 10000);
    }

    // Count, back up, lose the database, restore: the hours of the copy are back and counting goes on.
    void aDailyBackupRestoresTheCounts()
    {
        TempProgramDir dir;
        writeSettings(dir);
        SimulatedTerminal terminal(QHostAddress(QStringLiteral("127.0.12.11")));
        {
            // The scope ends this service before the next one starts in the same directory. The
            // same terminal object serves all three counting runs of this test.
            ServiceProcess service(dir.path());
            QVERIFY(startCounting(service, terminal));
            terminal.passage(1, 0);
            QTRY_COMPARE_WITH_TIMEOUT(programTotal(dir, QStringLiteral("IN1")), 1, 10000);
            QCOMPARE(service.terminate(), 0);
        }
        // The copy of the day was taken at the start; the next start takes the one with the passage.
        const QString copy = dir.file(QStringLiteral("sicherung/") + DatabaseBackup::fileName(QDate::currentDate()));
        // Removing the file has to succeed, which also proves that the first start made a copy.
        // That copy was older than the passage; with it gone, the next start writes one that
        // contains the count of 1.
        QVERIFY(QFile::remove(copy));
        {
            ServiceProcess service(dir.path());
            QVERIFY(startCounting(service, terminal));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copy), 10000);
            QCOMPARE(service.terminate(), 0);
        }
        // Overwrites the database with bytes that are no SQLite file, so the total of 1 after the
        // restore can only come from the copy.
        dir.write(QStringLiteral("tallero.mdb"), QByteArray(8192, 'x'));
        ServiceProcess restore(dir.path());
        // Starts the process directly because the restore needs its own arguments. It runs to its
        // end and is not a counting service, so the test waits for the exit and not for the API.
        restore.process.start(ServiceProcess::program(),
                              {QStringLiteral("--home"), dir.path(), QStringLiteral("--restore"), copy});
        QVERIFY(restore.process.waitForFinished(30000));
        QCOMPARE(restore.process.exitCode(), 0);
        QVERIFY(restore.standardError().contains(QStringLiteral("wiederhergestellt")));
        QCOMPARE(programTotal(dir, QStringLiteral("IN1")), 1);

        ServiceProcess service(dir.path());
        QVERIFY(startCounting(service, terminal));
        terminal.passage(1, 0);
        // One restored passage plus one new one makes 2: the service adds to the restored hours
        // and does not begin again at zero.
        QTRY_COMPARE_WITH_TIMEOUT(programTotal(dir, QStringLiteral("IN1")), 2, 10000);
    }

    void tellsSystemdItIsReadyAliveAndStopping()
    {
        TempProgramDir dir;
        writeSettings(dir);
        NotifySocket systemd(dir.file(QStringLiteral("notify")));
        QVERIFY(systemd.bound());
        SimulatedTerminal terminal(QHostAddress(QStringLiteral("127.0.12.11")));
        ServiceProcess service(dir.path());
        // Both variables must be set before startCounting launches the process. The watchdog value
        // is in microseconds, so 200000 means 200 ms; at half of that, a message is due about
        // every 100 ms and five take roughly half a second.
        service.setEnvironment(QStringLiteral("NOTIFY_SOCKET"), systemd.path());
        service.setEnvironment(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("200000"));
        QVERIFY(startCounting(service, terminal));
        QCOMPARE(systemd.received().value(0), QStringLiteral("READY=1"));
        // Petted at half the interval while it counts.
        QTRY_VERIFY(systemd.received().count(QStringLiteral("WATCHDOG=1")) >= 5);
        QCOMPARE(service.terminate(), 0);
        // Datagrams stay queued in the test's socket after the sender has exited, so the final
        // message can still be read. Being last also shows that no watchdog message followed the
        // stop.
        QCOMPARE(systemd.received().last(), QStringLiteral("STOPPING=1"));
    }

    void aStopThatCannotWriteSaysHowManyPassagesAreMissing()
    {
        TempProgramDir dir;
        writeSettings(dir, "Adresse=127.0.12.110\r\n[Sabotage]\r\nisOn=False\r\n");
        SimulatedTerminal terminal(QHostAddress(QStringLiteral("127.0.12.11")));
        ServiceProcess service(dir.path());
        QVERIFY(startCounting(service, terminal));
        // Another program holds the write lock until after the stop.
        const QString holder = QStringLiteral("holder");
        {
            OpenedDatabase opened = openDatabase(dir.file(QStringLiteral("tallero.mdb")), holder, OpenMode::ReadWrite);
            // The exclusive transaction belongs to the connection and outlives the temporary
            // query, so SQLite refuses the service's writes until this connection ends it. The
            // holder therefore stays open until terminate() has returned.
            QVERIFY(QSqlQuery(opened.db).exec(QStringLiteral("BEGIN EXCLUSIVE")));
            // The second passage starts 300 ms after the first has finished, so the beams are
            // clear in between and the service sees two separate passages.
            terminal.passage(1, 0, 100, 150, [&terminal] {
                QTimer::singleShot(300, &terminal, [&terminal] { terminal.passage(1, 0); });
            });
            // Stopping earlier could lose a passage that was not yet recognised and make the
            // reported number wrong. The line breaks around the metric match the complete line, so
            // a value such as 20 does not pass as 2.
            QTRY_VERIFY_WITH_TIMEOUT(
                httpGet(apiBase + QStringLiteral("/metrics")).body.contains("\ntallero_passages_waiting 2\n"), 10000);
            QCOMPARE(service.terminate(), 1);
        }
        closeDatabase(holder);
        QVERIFY2(service.standardError().contains(
                     QStringLiteral("2 Durchgänge konnten beim Beenden nicht in die Datenbank geschrieben werden")),
                 qPrintable(service.standardError()));
    }

    // In the expected texts %1 stands for the program directory; arg() replaces every occurrence
    // of it, so a row may name the directory more than once. The row "missing" matches neither
    // branch of the test, which leaves the directory uncreated.
    void aProgramDirectoryThatCannotBeWrittenIsNamedForWhatItIs_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing"
                                 << "der Datenbank %1/tallero.mdb ist nicht vorhanden.";
        QTest::newRow("a file") << "file"
                                << "%1, der Ort der Datenbank %1/tallero.mdb, ist eine Datei";
        QTest::newRow("read-only") << "read-only"
                                   << "Die Datenbank %1/tallero.mdb fehlt und kann nicht angelegt werden: das "
                                      "Verzeichnis %1 ist schreibgeschützt.";
    }
    void aProgramDirectoryThatCannotBeWrittenIsNamedForWhatItIs()
    {
        QFETCH(QString, place);
        QFETCH(QString, reason);
        TempProgramDir dir;
        const QString home = dir.file(QStringLiteral("station"));
        ServiceProcess service(home);
        // Optional because only the read-only row needs it, and declared out here so that it still
        // exists while the service runs.
        std::optional<ReadOnlyDirectory> readOnly;
        if (place == QLatin1String("file")) {
            dir.write(QStringLiteral("station"), "keine Station");
        } else if (place == QLatin1String("read-only")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("station")));
            readOnly.emplace(home);
            // Root writes anyway: the service then runs as the unprivileged user nobody.
            if (!readOnly->stopsWrites() && !service.runAsNobody(dir.path()))
                QSKIP("neither these rights nor the user nobody stop writes here");
        }
        QCOMPARE(service.run(), 1);
        const QString error = service.standardError();
        QVERIFY2(error.contains(reason.arg(home)), qPrintable(error));
        // The message has to name the directory as the cause and must not blame the lock file,
        // which could not be created there either.
        QVERIFY2(!error.contains(QStringLiteral("Sperrdatei")), qPrintable(error));
    }

    // A hard kill gives the service no chance to clean up, so its lock file stays and no end is
    // recorded. The next start must recognise the lock as abandoned, which leaves two starts and
    // one end in the events.
    void lockOfAKilledServiceIsTakenOver()
    {
        TempProgramDir dir;
        writeSettings(dir);
        {
            ServiceProcess killed(dir.path());
            killed.start();
            QVERIFY(killed.waitForApi(apiBase));
            killed.killHard();
        }
        QVERIFY(QFile::exists(dir.file(QStringLiteral("tallero.lock"))));
        ServiceProcess service(dir.path());
        service.start();
        QVERIFY2(service.waitForApi(apiBase), qPrintable(service.standardError()));
        QCOMPARE(service.terminate(), 0);
        QCOMPARE(programEvents(dir), QStringList({QStringLiteral("Programmstart"), QStringLiteral("Programmstart"),
                                                  QStringLiteral("Programmende")}));
    }

    // Exit code 3 distinguishes a directory already in use from the failures that end with 1. The
    // message names the process id of the running service, and the refusal also goes to the
    // error.log in the shared directory. The first service has to survive the attempt and still
    // end with 0.
    void secondServiceExitsWithThree()
    {
        TempProgramDir dir;
        writeSettings(dir);
        ServiceProcess first(dir.path());
        first.start();
        QVERIFY(first.waitForApi(apiBase));
        ServiceProcess second(dir.path());
        QCOMPARE(second.run(), 3);
        const QString message = second.standardError();
        QVERIFY2(message.contains(QStringLiteral("zählt bereits ein anderes Programm (tallerod, Prozess %1)")
                                      .arg(first.process.processId())),
                 qPrintable(message));
        QVERIFY(QString::fromUtf8(dir.read(QStringLiteral("error.log"))).contains(QStringLiteral("zählt bereits")));
        QCOMPARE(first.terminate(), 0);
    }

    void reachableFromOutsideOnlyWithALongToken()
    {
        TempProgramDir dir;
        // The token has 11 characters, fewer than the 16 demanded for an address open to other
        // machines, so the service refuses to start. Neither standard error nor the log may repeat
        // the token, and no lock file may remain.
        writeSettings(dir, "Adresse=0.0.0.0\r\nPort=8471\r\nToken=kurz-geheim\r\n");
        ServiceProcess service(dir.path());
        QCOMPARE(service.run(), 1);
        const QString message = service.standardError();
        QVERIFY2(message.contains(QStringLiteral("mindestens 16 Zeichen")), qPrintable(message));
        QVERIFY(!message.contains(QStringLiteral("kurz-geheim")));
        QVERIFY(!dir.read(QStringLiteral("error.log")).contains("kurz-geheim"));
        QVERIFY(!QFile::exists(dir.file(QStringLiteral("tallero.lock"))));
    }

    void livePageInABrowserShowsTheTerminalAndItsCounts()
    {
        if (chromium().isEmpty())
            QSKIP("chromium is not installed (scripts/setup.sh installs it)");
        TempProgramDir dir;
        writeSettings(dir);
        // An audit gave IN1 the factor 2; OUT1 has none.
        {
            // The audit is saved and its connection closed before the service starts, so the
            // factor is already in the database when counting begins.
            OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("audit"), OpenMode::ReadWrite);
            QVERIFY(AuditStore::save(opened.db, auditOf(QStringLiteral("Nord"),
                                                        QDateTime(QDate(2027, 1, 4), QTime(9, 0)), 15, 40, 20, 0, 0)));
        }
        closeDatabase(QStringLiteral("audit"));
        SimulatedTerminal terminal(QHostAddress(QStringLiteral("127.0.12.11")));
        ServiceProcess service(dir.path());
        QVERIFY(startCounting(service, terminal));

        const QString before = renderedPage(apiBase + QStringLiteral("/"));
        QVERIFY2(before.contains(QStringLiteral("<tr id=\"terminal-0\" data-state=\"online\">")), qPrintable(before));
        QVERIFY(before.contains(QStringLiteral("<td class=\"zustand online\">online</td>")));
        QVERIFY(before.contains(QStringLiteral("<td class=\"zahl tuer-in\" data-titel=\"IN\">0</td>")));
        QVERIFY(before.contains(QStringLiteral("Stand: ")));

        terminal.passage(1, 0);
        // A rendered page is a single snapshot that is not retried, so the test waits for the
        // count to appear in the metrics before it opens the browser again.
        QTRY_VERIFY_WITH_TIMEOUT(
            httpGet(apiBase + QStringLiteral("/metrics"))
                .body.contains(
                    "tallero_passages_today{index=\"0\",terminal=\"Nord\",input=\"IN1\",input_index=\"0\"} 1"),
            10000);
        const QString after = renderedPage(apiBase + QStringLiteral("/"));
        QVERIFY2(after.contains(QStringLiteral("<td class=\"zahl tuer-in\" data-titel=\"IN\">1</td>")),
                 qPrintable(after));
        // The large visitor number stays at the counted 1; the factor shows only in the separate
        // corrected line, where 1 counted times 2 gives 2. OUT1 has no factor and gets no such
        // line.
        QVERIFY(after.contains(QStringLiteral("<div class=\"gross\" id=\"besucherHeute\">1</div>")));
        QVERIFY(
            after.contains(QStringLiteral("<span class=\"korrigiert\" data-input=\"Nord IN1\">Nord IN1: 1 gezählt, 2 "
                                          "korrigiert</span>")));
        QVERIFY(!after.contains(QStringLiteral("Nord OUT1:")));
        QCOMPARE(service.terminate(), 0);
    }

    void floorsCarryTheBalancedOccupancyWithTheSetting_data()
    {
        QTest::addColumn<QByteArray>("etagen");
        QTest::newRow("on") << QByteArray("Ausgleich=1\r\n");
        QTest::newRow("off") << QByteArray();
    }

    void floorsCarryTheBalancedOccupancyWithTheSetting()
    {
        QFETCH(QByteArray, etagen);
        const bool balancing = !etagen.isEmpty();
        TempProgramDir dir;
        writeBalanceShop(dir, etagen);
        SimulatedTerminal terminal(QHostAddress(QStringLiteral("127.0.56.11")));
        ServiceProcess service(dir.path());
        QVERIFY(startCounting(service, terminal, balanceApi));
        walkThrough(terminal, 1, 0, 5);
        QTRY_COMPARE_WITH_TIMEOUT(firstFloor().value(QStringLiteral("occupancy")).toInt(), 5, 10000);
        if (!balancing) {
            // Without the setting the fields must be absent from the JSON, not merely 0 or null,
            // and the page must not contain the balanced entry either.
            QVERIFY(!firstFloor().contains(QStringLiteral("balancedOccupancy")));
            QVERIFY(!firstFloor().contains(QStringLiteral("balanceFactor")));
            QVERIFY(!firstFloor().contains(QStringLiteral("balanceDays")));
            QVERIFY(!renderedPage(balanceApi + QStringLiteral("/")).contains(QStringLiteral("class=\"ausgeglichen\"")));
            return;
        }
        // 1000 in divided by 800 out over the ten days gives 1.25. Nobody has left today, so there
        // is no exit to weight and the balanced occupancy equals the plain one: 5 - 0 * 1.25 = 5.
        QTRY_COMPARE_WITH_TIMEOUT(firstFloor().value(QStringLiteral("balanceFactor")).toDouble(), 1.25, 10000);
        QCOMPARE(firstFloor().value(QStringLiteral("balancedOccupancy")).toInt(), 5);
        QCOMPARE(firstFloor().value(QStringLiteral("balanceDays")).toInt(), 10);
        // Four leave: one person is still counted, the balance says the floor is empty.
        walkThrough(terminal, 0, 1, 4);
        QTRY_COMPARE_WITH_TIMEOUT(firstFloor().value(QStringLiteral("occupancy")).toInt(), 1, 10000);
        // The plain count is 5 - 4 = 1, while each exit weighs 1.25 in the balance: 5 - 4 * 1.25 =
        // 0.
        QCOMPARE(firstFloor().value(QStringLiteral("balancedOccupancy")).toInt(), 0);
        const QString page = renderedPage(balanceApi + QStringLiteral("/"));
        QVERIFY2(page.contains(
                     QStringLiteral("<dt class=\"ausgeglichen\">Ausgeglichen</dt><dd class=\"ausgeglichen\">0</dd>")),
                 qPrintable(page));
        QCOMPARE(service.terminate(), 0);
    }
};

// Provides the application object whose event loop drives the simulated terminal's sockets and
// timers while a test waits. The include below is needed because the Q_OBJECT class is declared in
// a source file.
QTEST_MAIN(TestTallerod)
#include "tst_Tallerod.moc"
