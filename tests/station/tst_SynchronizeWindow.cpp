#include "core/storage/Database.h"
#include "station/SynchronizeWindow.h"
#include "tests/support/OfflineTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>

namespace {

const QString laterLine = QStringLiteral("24.03.2008 15:00      4      2");

FtpTestServer::Options refusing(const QString& verb)
{
    FtpTestServer::Options options;
    options.refuse << verb;
    return options;
}

FtpTestServer::Options dyingOn(const QString& verb)
{
    FtpTestServer::Options options;
    options.exitOn << verb;
    return options;
}

// The program directory of a station with terminals at the given addresses, its database, and
// one terminal FTP server per address (all on the same port, as terminals are).
class SyncFixture {
public:
    explicit SyncFixture(const QStringList& addresses = {QStringLiteral("127.0.0.1")})
    {
        OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("check"), OpenMode::ReadWrite);
        QVERIFY2(opened.ok(), qPrintable(opened.error));
        int port = 0;
        for (const QString& address : addresses) {
            auto server = std::make_unique<FtpTestServer>();
            FtpTestServer::Options options;
            options.host = address;
            options.port = port;
            QVERIFY(server->start(options));
            port = server->port();
            m_servers.push_back(std::move(server));
        }
        configureTerminals(addresses, port);
    }
    ~SyncFixture() { closeDatabase(QStringLiteral("check")); }

    FtpTestServer& server(int i = 0) { return *m_servers.at(static_cast<size_t>(i)); }

    // Restarts terminal i's server on its port and directory, with other behaviour.
    void restart(int i, FtpTestServer::Options options)
    {
        options.host = server(i).host();
        options.port = server(i).port();
        QVERIFY(server(i).start(options));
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

    TempProgramDir dir;

private:
    std::vector<std::unique_ptr<FtpTestServer>> m_servers;
};

QString label(SynchronizeWindow& form)
{
    return form.findChild<QLabel*>(QStringLiteral("Label1"))->text();
}

QStringList logLines(const QString& name)
{
    QFile file(programFile(name));
    return file.open(QIODevice::ReadOnly) ? textLines(file.readAll()) : QStringList();
}

// Starts a synchronisation and waits until it has ended; the addresses reported finished.
QStringList synchronise(SynchronizeWindow& form, const QString& address)
{
    QSignalSpy finished(&form, &SynchronizeWindow::finished);
    form.connect_ip(address);
    if (!finished.wait(30000))
        qWarning("the synchronisation did not end");
    QStringList addresses;
    for (const auto& arguments : finished)
        addresses << arguments.at(0).toString();
    return addresses;
}

} // namespace

class TestFormSynchronize : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void booksTheOfflineLogAndDeletesIt()
    {
        SyncFixture fixture;
        MessageBoxRecorder boxes;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        StationSettings stationSettings(settingsFile());
        SynchronizeWindow form(stationSettings);
        QSignalSpy finished(&form, &SynchronizeWindow::finished);

        form.connect_ip(QStringLiteral("127.0.0.1"));
        QVERIFY(form.isVisible());
        QVERIFY(form.isRunning());
        QCOMPARE(form.windowTitle(), QStringLiteral("Synchronisation im Gang..."));
        QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("ipadd"))->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(label(form), QStringLiteral("Bitte warten ..."));
        QVERIFY(finished.wait(30000));

        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("127.0.0.1|IN1|14=25"), QStringLiteral("127.0.0.1|OUT1|14=30")}));
        QCOMPARE(logLines(QStringLiteral("log.txt")),
                 QStringList{QStringLiteral("Offline Snchronisation am 24.03.2008 14:00 25 30")});
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
        QCOMPARE(QDir(fixture.dir.path()).entryList({QStringLiteral("clog*")}, QDir::Files), QStringList());
        QCOMPARE(label(form), QStringLiteral("Log Datei gelöscht ..."));
        QVERIFY(!form.isVisible());
        QVERIFY(!form.isRunning());
        QVERIFY(boxes.shown().isEmpty());
        const QStringList commands = fixture.server().commands();
        QVERIFY(commands.indexOf(QStringLiteral("RETR")) < commands.indexOf(QStringLiteral("DELE")));
    }

    void failedDownloadKeepsTheTerminalsFile()
    {
        SyncFixture fixture;
        MessageBoxRecorder boxes;
        fixture.restart(0, refusing(QStringLiteral("RETR")));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        StationSettings stationSettings(settingsFile());
        SynchronizeWindow form(stationSettings);

        QCOMPARE(synchronise(form, QStringLiteral("127.0.0.1")), QStringList{QStringLiteral("127.0.0.1")});
        QVERIFY(fixture.rows().isEmpty());
        QVERIFY(fixture.server().exists(QStringLiteral("clog.txt")));
        QVERIFY(!fixture.server().commands().contains(QStringLiteral("DELE")));
        QCOMPARE(label(form), QStringLiteral("Fehler beim Synchronisieren : FtpGetFile"));
        QVERIFY(logLines(QStringLiteral("log.txt")).isEmpty());
        QVERIFY(boxes.shown().isEmpty());
    }

    void failedBookingKeepsTheTerminalsFile()
    {
        SyncFixture fixture;
        QSqlQuery refuse(QSqlDatabase::database(QStringLiteral("check")));
        QVERIFY(refuse.exec(QStringLiteral("CREATE TRIGGER refuseOut BEFORE INSERT ON tblstatistik "
                                           "WHEN NEW.Eingang='OUT1' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        StationSettings stationSettings(settingsFile());
        SynchronizeWindow form(stationSettings);

        QCOMPARE(synchronise(form, QStringLiteral("127.0.0.1")), QStringList{QStringLiteral("127.0.0.1")});
        QVERIFY(fixture.rows().isEmpty());
        QVERIFY(fixture.server().exists(QStringLiteral("clog.txt")));
        QVERIFY(!fixture.server().commands().contains(QStringLiteral("DELE")));
        QVERIFY(logLines(QStringLiteral("log.txt")).isEmpty());
        QVERIFY(!QFile::exists(fixture.dir.file(QStringLiteral("clog_sync.txt"))));

        // Once the database takes the counts again, the next run books them.
        QVERIFY(refuse.exec(QStringLiteral("DROP TRIGGER refuseOut")));
        synchronise(form, QStringLiteral("127.0.0.1"));
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("127.0.0.1|IN1|14=25"), QStringLiteral("127.0.0.1|OUT1|14=30")}));
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
    }

    void refusedDeleteDoesNotBookTwice()
    {
        SyncFixture fixture;
        fixture.restart(0, refusing(QStringLiteral("DELE")));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        StationSettings stationSettings(settingsFile());
        SynchronizeWindow form(stationSettings);

        synchronise(form, QStringLiteral("127.0.0.1"));
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("127.0.0.1|IN1|14=25"), QStringLiteral("127.0.0.1|OUT1|14=30")}));
        QVERIFY(fixture.server().exists(QStringLiteral("clog.txt")));
        QCOMPARE(label(form), QStringLiteral("Fehler beim Synchronisieren : FtpDeleteFile"));

        // The same file again, still undeletable, with one record more.
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine, laterLine}));
        synchronise(form, QStringLiteral("127.0.0.1"));
        fixture.restart(0, FtpTestServer::Options());
        synchronise(form, QStringLiteral("127.0.0.1"));

        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("127.0.0.1|IN1|14=25"), QStringLiteral("127.0.0.1|OUT1|14=30"),
                              QStringLiteral("127.0.0.1|IN1|15=4"), QStringLiteral("127.0.0.1|OUT1|15=2")}));
        QCOMPARE(logLines(QStringLiteral("log.txt")).size(), 2);
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));

        // With the file gone, the same record written anew by the terminal counts again.
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({laterLine}));
        synchronise(form, QStringLiteral("127.0.0.1"));
        QCOMPARE(fixture.rows().at(2), QStringLiteral("127.0.0.1|IN1|15=8"));
    }

    void aDeletedFileIsForgottenBeforeTheNextBooking()
    {
        SyncFixture fixture;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        StationSettings stationSettings(settingsFile());
        SynchronizeWindow form(stationSettings);
        synchronise(form, QStringLiteral("127.0.0.1")); // creates the table of booked lines
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        QSqlQuery database(QSqlDatabase::database(QStringLiteral("check")));
        QVERIFY(database.exec(QStringLiteral("CREATE TRIGGER keepBooked BEFORE DELETE ON tblOfflineGebucht "
                                             "BEGIN SELECT RAISE(ABORT, 'kept'); END")));

        synchronise(form, QStringLiteral("127.0.0.1"));
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
        QVERIFY(database.exec(QStringLiteral("DROP TRIGGER keepBooked")));

        // The terminal records the same counts again in a new file.
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        synchronise(form, QStringLiteral("127.0.0.1"));
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("127.0.0.1|IN1|14=75"), QStringLiteral("127.0.0.1|OUT1|14=90")}));
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
    }

    void terminalLostBeforeTheDeleteLosesNothing()
    {
        SyncFixture fixture;
        fixture.restart(0, dyingOn(QStringLiteral("DELE")));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        StationSettings stationSettings(settingsFile());
        SynchronizeWindow form(stationSettings);

        QCOMPARE(synchronise(form, QStringLiteral("127.0.0.1")), QStringList{QStringLiteral("127.0.0.1")});
        QTRY_VERIFY(!fixture.server().isRunning());
        QVERIFY(fixture.server().exists(QStringLiteral("clog.txt")));
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("127.0.0.1|IN1|14=25"), QStringLiteral("127.0.0.1|OUT1|14=30")}));

        fixture.restart(0, FtpTestServer::Options());
        synchronise(form, QStringLiteral("127.0.0.1"));
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("127.0.0.1|IN1|14=25"), QStringLiteral("127.0.0.1|OUT1|14=30")}));
        QCOMPARE(logLines(QStringLiteral("log.txt")).size(), 1);
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
    }

    void unreachableTerminalEndsTheRunWithoutBlocking()
    {
        SyncFixture fixture;
        MessageBoxRecorder boxes;
        configureTerminals({QStringLiteral("127.0.0.1")}, closedLoopbackPort());
        StationSettings stationSettings(settingsFile());
        SynchronizeWindow form(stationSettings);
        QSignalSpy finished(&form, &SynchronizeWindow::finished);

        form.connect_ip(QStringLiteral("127.0.0.1"));
        QCOMPARE(finished.count(), 0);
        QVERIFY(finished.wait(30000));
        QCOMPARE(label(form), QStringLiteral("Bitte warten ..."));
        QVERIFY(fixture.rows().isEmpty());
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(!form.isVisible());
    }

    void requestsDuringARunWaitTheirTurn()
    {
        SyncFixture fixture({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")});
        WriteINI(settingsFile(), QStringLiteral("Namenszuweisungen"), QStringLiteral("IPName1"),
                 QStringLiteral("Kasse"));
        fixture.server(0).write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        fixture.server(1).write(QStringLiteral("clog.txt"), crlfLines({laterLine}));
        StationSettings stationSettings(settingsFile());
        SynchronizeWindow form(stationSettings);
        QSignalSpy finished(&form, &SynchronizeWindow::finished);

        form.connect_ip(QStringLiteral("127.0.0.1"));
        form.connect_ip(QStringLiteral("127.0.0.2"));
        form.connect_ip(QStringLiteral("127.0.0.1"));
        form.connect_ip(QStringLiteral("127.0.0.2"));
        QCOMPARE(form.runningAddress(), QStringLiteral("127.0.0.1"));
        QCOMPARE(form.waitingAddresses(), QStringList{QStringLiteral("127.0.0.2")});
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
        QTest::qWait(300);

        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(finished.at(1).at(0).toString(), QStringLiteral("127.0.0.2"));
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("127.0.0.1|IN1|14=25"), QStringLiteral("127.0.0.1|OUT1|14=30"),
                              QStringLiteral("Kasse|IN1|15=4"), QStringLiteral("Kasse|OUT1|15=2")}));
        QVERIFY(!fixture.server(0).exists(QStringLiteral("clog.txt")));
        QVERIFY(!fixture.server(1).exists(QStringLiteral("clog.txt")));
        QVERIFY(!form.isVisible());
    }

    void unknownAddressEndsAtOnce()
    {
        SyncFixture fixture;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        StationSettings stationSettings(settingsFile());
        SynchronizeWindow form(stationSettings);

        QCOMPARE(synchronise(form, QStringLiteral("127.0.0.9")), QStringList{QStringLiteral("127.0.0.9")});
        QVERIFY(logLines(QStringLiteral("error.log"))
                    .first()
                    .endsWith(QStringLiteral(" Private Sub Timer1_Timer Kein Terminal mit der Adresse 127.0.0.9 : 0")));
        QVERIFY(fixture.server().commands().isEmpty());
        QVERIFY(fixture.rows().isEmpty());
    }
};

QTEST_MAIN(TestFormSynchronize)
#include "tst_SynchronizeWindow.moc"
