#include "core/offline/Synchronizer.h"
#include "tests/support/SynchronizerFixture.h"

#include <QDir>

namespace {

const QString laterLine = QStringLiteral("24.03.2008 15:00      4      2");
const QString terminal = QStringLiteral("127.0.0.1");

QStringList synchronise(Synchronizer& synchronizer, const QString& address = terminal)
{
    return synchroniseAndWait(synchronizer, &Synchronizer::synchronize, address);
}

const QStringList exampleRows = {QStringLiteral("127.0.0.1|IN1|14=25"), QStringLiteral("127.0.0.1|OUT1|14=30")};

} // namespace

class TestSynchronizer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void booksTheOfflineLogAndDeletesIt()
    {
        SynchronizerFixture fixture;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());
        QSignalSpy started(&synchronizer, &Synchronizer::started);
        QSignalSpy idle(&synchronizer, &Synchronizer::idle);

        synchronizer.synchronize(terminal);
        QVERIFY(synchronizer.isRunning());
        QCOMPARE(synchronizer.runningAddress(), terminal);
        QCOMPARE(synchronizer.statusText(), QStringLiteral("Bitte warten ..."));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().at(0).toString(), terminal);
        QCOMPARE(idle.size(), 0);
        QSignalSpy finished(&synchronizer, &Synchronizer::finished);
        QVERIFY(finished.wait(30000));

        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toString(), terminal);
        QCOMPARE(idle.size(), 1);
        QVERIFY(!synchronizer.isRunning());
        QCOMPARE(fixture.rows(), exampleRows);
        QCOMPARE(programLogLines(QStringLiteral("log.txt")),
                 QStringList{QStringLiteral("Offline Snchronisation am 24.03.2008 14:00 25 30")});
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
        QCOMPARE(QDir(fixture.dir.path()).entryList({QStringLiteral("clog*")}, QDir::Files), QStringList());
        QCOMPARE(synchronizer.statusText(), QStringLiteral("Log Datei gelöscht ..."));
        const QStringList commands = fixture.server().commands();
        QVERIFY(commands.indexOf(QStringLiteral("RETR")) < commands.indexOf(QStringLiteral("DELE")));
    }

    void failedDownloadKeepsTheTerminalsFile()
    {
        SynchronizerFixture fixture;
        fixture.restart(0, refusing(QStringLiteral("RETR")));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());

        QCOMPARE(synchronise(synchronizer), QStringList{terminal});
        QVERIFY(fixture.rows().isEmpty());
        QVERIFY(fixture.server().exists(QStringLiteral("clog.txt")));
        QVERIFY(!fixture.server().commands().contains(QStringLiteral("DELE")));
        QCOMPARE(synchronizer.statusText(), QStringLiteral("Fehler beim Synchronisieren : FtpGetFile"));
        QVERIFY(programLogLines(QStringLiteral("log.txt")).isEmpty());
    }

    void failedBookingKeepsTheTerminalsFile()
    {
        SynchronizerFixture fixture;
        QVERIFY(fixture.exec(QStringLiteral("CREATE TRIGGER refuseOut BEFORE INSERT ON tblstatistik "
                                            "WHEN NEW.Eingang='OUT1' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());

        QCOMPARE(synchronise(synchronizer), QStringList{terminal});
        QVERIFY(fixture.rows().isEmpty());
        QVERIFY(fixture.server().exists(QStringLiteral("clog.txt")));
        QVERIFY(!fixture.server().commands().contains(QStringLiteral("DELE")));
        QVERIFY(programLogLines(QStringLiteral("log.txt")).isEmpty());
        QVERIFY(!QFile::exists(fixture.dir.file(QStringLiteral("clog_sync.txt"))));

        // Once the database takes the counts again, the next run books them.
        QVERIFY(fixture.exec(QStringLiteral("DROP TRIGGER refuseOut")));
        synchronise(synchronizer);
        QCOMPARE(fixture.rows(), exampleRows);
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
    }

    void refusedDeleteDoesNotBookTwice()
    {
        SynchronizerFixture fixture;
        fixture.restart(0, refusing(QStringLiteral("DELE")));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());

        synchronise(synchronizer);
        QCOMPARE(fixture.rows(), exampleRows);
        QVERIFY(fixture.server().exists(QStringLiteral("clog.txt")));
        QCOMPARE(synchronizer.statusText(), QStringLiteral("Fehler beim Synchronisieren : FtpDeleteFile"));

        // The same file again, still undeletable, with one record more.
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine, laterLine}));
        synchronise(synchronizer);
        fixture.restart(0, FtpTestServer::Options());
        synchronise(synchronizer);

        QCOMPARE(fixture.rows(), exampleRows + QStringList({QStringLiteral("127.0.0.1|IN1|15=4"),
                                                            QStringLiteral("127.0.0.1|OUT1|15=2")}));
        QCOMPARE(programLogLines(QStringLiteral("log.txt")).size(), 2);
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));

        // With the file gone, the same record written anew by the terminal counts again.
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({laterLine}));
        synchronise(synchronizer);
        QCOMPARE(fixture.rows().at(2), QStringLiteral("127.0.0.1|IN1|15=8"));
    }

    void aDeletedFileIsForgottenBeforeTheNextBooking()
    {
        SynchronizerFixture fixture;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());
        synchronise(synchronizer); // creates the table of booked lines
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        QVERIFY(fixture.exec(QStringLiteral("CREATE TRIGGER keepBooked BEFORE DELETE ON tblOfflineGebucht "
                                            "BEGIN SELECT RAISE(ABORT, 'kept'); END")));

        synchronise(synchronizer);
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
        QVERIFY(fixture.exec(QStringLiteral("DROP TRIGGER keepBooked")));

        // The terminal records the same counts again in a new file.
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        synchronise(synchronizer);
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("127.0.0.1|IN1|14=75"), QStringLiteral("127.0.0.1|OUT1|14=90")}));
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
    }

    void terminalLostBeforeTheDeleteLosesNothing()
    {
        SynchronizerFixture fixture;
        fixture.restart(0, dyingOn(QStringLiteral("DELE")));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());

        QCOMPARE(synchronise(synchronizer), QStringList{terminal});
        QTRY_VERIFY(!fixture.server().isRunning());
        QVERIFY(fixture.server().exists(QStringLiteral("clog.txt")));
        QCOMPARE(fixture.rows(), exampleRows);

        fixture.restart(0, FtpTestServer::Options());
        synchronise(synchronizer);
        QCOMPARE(fixture.rows(), exampleRows);
        QCOMPARE(programLogLines(QStringLiteral("log.txt")).size(), 1);
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
    }

    void unreachableTerminalEndsTheRunWithoutBlocking()
    {
        SynchronizerFixture fixture;
        fixture.setFtpPort(closedLoopbackPort());
        Synchronizer synchronizer(fixture.lookups());
        QSignalSpy finished(&synchronizer, &Synchronizer::finished);
        QSignalSpy idle(&synchronizer, &Synchronizer::idle);

        synchronizer.synchronize(terminal);
        QCOMPARE(finished.count(), 0);
        QVERIFY(finished.wait(30000));
        QCOMPARE(synchronizer.statusText(), QStringLiteral("Bitte warten ..."));
        QCOMPARE(idle.size(), 1);
        QVERIFY(fixture.rows().isEmpty());
    }

    void requestsDuringARunWaitTheirTurn()
    {
        SynchronizerFixture fixture({terminal, QStringLiteral("127.0.0.2")});
        fixture.rename(QStringLiteral("127.0.0.2"), QStringLiteral("Kasse"));
        fixture.server(0).write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        fixture.server(1).write(QStringLiteral("clog.txt"), crlfLines({laterLine}));
        Synchronizer synchronizer(fixture.lookups());
        QSignalSpy started(&synchronizer, &Synchronizer::started);
        QSignalSpy finished(&synchronizer, &Synchronizer::finished);
        QSignalSpy idle(&synchronizer, &Synchronizer::idle);

        synchronizer.synchronize(terminal);
        synchronizer.synchronize(QStringLiteral("127.0.0.2"));
        synchronizer.synchronize(terminal);
        synchronizer.synchronize(QStringLiteral("127.0.0.2"));
        QCOMPARE(synchronizer.runningAddress(), terminal);
        QCOMPARE(synchronizer.waitingAddresses(), QStringList{QStringLiteral("127.0.0.2")});
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
        QTest::qWait(300);

        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.at(0).at(0).toString(), terminal);
        QCOMPARE(finished.at(1).at(0).toString(), QStringLiteral("127.0.0.2"));
        QCOMPARE(started.size(), 2);
        QCOMPARE(started.at(1).at(0).toString(), QStringLiteral("127.0.0.2"));
        QCOMPARE(idle.size(), 1);
        QCOMPARE(fixture.rows(),
                 exampleRows + QStringList({QStringLiteral("Kasse|IN1|15=4"), QStringLiteral("Kasse|OUT1|15=2")}));
        QVERIFY(!fixture.server(0).exists(QStringLiteral("clog.txt")));
        QVERIFY(!fixture.server(1).exists(QStringLiteral("clog.txt")));
    }

    void unknownAddressEndsAtOnce()
    {
        SynchronizerFixture fixture;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());

        QCOMPARE(synchronise(synchronizer, QStringLiteral("127.0.0.9")), QStringList{QStringLiteral("127.0.0.9")});
        QVERIFY(programLogLines(QStringLiteral("error.log"))
                    .first()
                    .endsWith(QStringLiteral(" Private Sub Timer1_Timer Kein Terminal mit der Adresse 127.0.0.9 : 0")));
        QVERIFY(fixture.server().commands().isEmpty());
        QVERIFY(fixture.rows().isEmpty());
    }

    // Settings changed between runs count from the next run on.
    void eachRunAsksForTheCurrentSettings()
    {
        SynchronizerFixture fixture;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());
        fixture.rename(terminal, QStringLiteral("Eingang Nord"));

        synchronise(synchronizer);
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("Eingang Nord|IN1|14=25"), QStringLiteral("Eingang Nord|OUT1|14=30")}));
    }
};

QTEST_GUILESS_MAIN(TestSynchronizer)
#include "tst_Synchronizer.moc"
