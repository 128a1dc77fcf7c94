/*
 * Runs a Synchronizer against FTP test servers and checks what happened in three places: the
 * statistics rows, the program's log files and the terminal's clog.txt. The rule behind the tests
 * is that a terminal's file is deleted only after its counts are booked, and that a booked line is
 * not booked again while the same file stays on the terminal. Faults are injected on the server
 * (refused command, lost connection, lost reply) or in the database by triggers, and a later run
 * then shows the recovery. Runs end through the event loop, so a test has to wait for the end
 * before it compares anything.
 */
#include "core/offline/Synchronizer.h"
#include "tests/support/SynchronizerFixture.h"

#include <QDir>

namespace {

// One hour after the 14:00 record behind exampleRows, so it gets rows of its own: IN1|15=4 and
// OUT1|15=2. A second booking of it would show as 8 and 4.
const QString laterLine = QStringLiteral("24.03.2008 15:00      4      2");
const QString terminal = QStringLiteral("127.0.0.1");

// Runs one synchronisation to its end and returns the addresses that ended, which callers compare
// with the one they passed. A test that has to look at the state during a run calls synchronize()
// itself.
QStringList synchronise(Synchronizer& synchronizer, const QString& address = terminal)
{
    return synchroniseAndWait(synchronizer, &Synchronizer::synchronize, address);
}

// Each row reads terminal|input|hour=count. The terminal appears under its address here; a test
// that renames it has to expect the name in the first part instead.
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
        // started is emitted inside synchronize(), before any event loop runs, so this spy has to
        // be connected before the call.
        QSignalSpy started(&synchronizer, &Synchronizer::started);
        QSignalSpy idle(&synchronizer, &Synchronizer::idle);

        synchronizer.synchronize(terminal);
        QVERIFY(synchronizer.isRunning());
        QCOMPARE(synchronizer.runningAddress(), terminal);
        QCOMPARE(synchronizer.statusText(), QStringLiteral("Bitte warten ..."));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().at(0).toString(), terminal);
        // idle marks the end of work and must not be emitted while the run has only begun.
        QCOMPARE(idle.size(), 0);
        // This late spy relies on the run ending only through the event loop: nothing has run one
        // since synchronize(), and wait() is the first to do so.
        QSignalSpy finished(&synchronizer, &Synchronizer::finished);
        QVERIFY(finished.wait(30000));

        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toString(), terminal);
        QCOMPARE(idle.size(), 1);
        QVERIFY(!synchronizer.isRunning());
        QCOMPARE(fixture.rows(), exampleRows);
        // The line carries the hour of the record and its counts 25 and 30, not the time at which
        // the test runs.
        QCOMPARE(programLogLines(QStringLiteral("log.txt")),
                 QStringList{QStringLiteral("Offline Snchronisation am 24.03.2008 14:00 25 30")});
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
        // The program directory may keep no local clog file either, since a leftover could be
        // mistaken for unbooked counts.
        QCOMPARE(QDir(fixture.dir.path()).entryList({QStringLiteral("clog*")}, QDir::Files), QStringList());
        QCOMPARE(synchronizer.statusText(), QStringLiteral("Log Datei gelöscht ..."));
        const QStringList commands = fixture.server().commands();
        // The fetch has to come before the delete, because the terminal holds the only copy until
        // then.
        QVERIFY(commands.indexOf(QStringLiteral("RETR")) < commands.indexOf(QStringLiteral("DELE")));
    }

    void anImplausibleRecordIsRefusedAndTheRestBooked()
    {
        SynchronizerFixture fixture;
        // The limit is inclusive: the example's OUT1 count of exactly 30 is still booked, while
        // the 31 below is refused.
        fixture.setLargestHourCount(30);
        // Only the first count is too high, yet the record is refused as a whole: no row OUT1|15=1
        // may appear for the plausible second count.
        const QString damaged = QStringLiteral("24.03.2008 15:00     31      1");
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine, damaged}));
        Synchronizer synchronizer(fixture.lookups());
        QSignalSpy finished(&synchronizer, &Synchronizer::finished);
        synchronizer.synchronize(terminal);
        QVERIFY(finished.wait(30000));

        QCOMPARE(fixture.rows(), exampleRows);
        // A refused record does not keep the file on the terminal. After the delete the record
        // survives only in error.log, which is why its full text is required there below.
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
        const QStringList errors = programLogLines(QStringLiteral("error.log"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("Zählerstand über 30 pro Stunde nicht plausibel: ") + damaged),
                 qPrintable(errors.first()));
    }

    void failedDownloadKeepsTheTerminalsFile()
    {
        SynchronizerFixture fixture;
        // The server answers everything but the fetch, so the run gets past the login and fails in
        // the middle.
        fixture.restart(0, refusing(QStringLiteral("RETR")));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());

        // A failed run ends with the same signal as a good one; only the status text and the
        // missing rows tell them apart.
        QCOMPARE(synchronise(synchronizer), QStringList{terminal});
        QVERIFY(fixture.rows().isEmpty());
        QVERIFY(fixture.server().exists(QStringLiteral("clog.txt")));
        // A delete sent after a failed fetch would destroy counts that were never read.
        QVERIFY(!fixture.server().commands().contains(QStringLiteral("DELE")));
        // The status text ends with the step that failed; other tests expect FtpDeleteFile or
        // InternetConnect in the same place.
        QCOMPARE(synchronizer.statusText(), QStringLiteral("Fehler beim Synchronisieren : FtpGetFile"));
        QVERIFY(programLogLines(QStringLiteral("log.txt")).isEmpty());
    }

    void terminalWithoutLogIsASuccessfulRun()
    {
        SynchronizerFixture fixture;
        Synchronizer synchronizer(fixture.lookups());
        QSignalSpy failed(&synchronizer, &Synchronizer::failed);

        // The second run shows that a missing log is not held against the terminal later either,
        // for example as a remembered failure.
        for (int run = 0; run < 2; ++run)
            QCOMPARE(synchronise(synchronizer), QStringList{terminal});
        QCOMPARE(failed.size(), 0);
        QVERIFY(!synchronizer.lastRunFailed());
        QVERIFY(synchronizer.failure(terminal).isEmpty());
        QVERIFY(!synchronizer.statusText().startsWith(QStringLiteral("Fehler")));
        QVERIFY(!QFile::exists(fixture.dir.file(QStringLiteral("error.log"))));
        const QStringList commands = fixture.server().commands();
        // The listing alone settles that there is nothing to fetch, so the run ends without a
        // command that the server would have to refuse.
        QVERIFY(commands.contains(QStringLiteral("LIST")));
        QVERIFY(!commands.contains(QStringLiteral("RETR")));
        QVERIFY(!commands.contains(QStringLiteral("DELE")));
    }

    void failedBookingKeepsTheTerminalsFile()
    {
        SynchronizerFixture fixture;
        // The trigger lets the IN1 row in and aborts at OUT1. A booking that is not rolled back as
        // a whole would leave IN1|14=25 behind, and the next run would then count it twice.
        QVERIFY(fixture.exec(QStringLiteral("CREATE TRIGGER refuseOut BEFORE INSERT ON tblstatistik "
                                            "WHEN NEW.Eingang='OUT1' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());

        QCOMPARE(synchronise(synchronizer), QStringList{terminal});
        // No rows at all means that the IN1 count, accepted before the abort, was taken back too.
        QVERIFY(fixture.rows().isEmpty());
        QVERIFY(fixture.server().exists(QStringLiteral("clog.txt")));
        QVERIFY(!fixture.server().commands().contains(QStringLiteral("DELE")));
        QVERIFY(programLogLines(QStringLiteral("log.txt")).isEmpty());
        // The failed run leaves no clog_sync.txt in the program directory, so the retry starts
        // from the terminal's file.
        QVERIFY(!QFile::exists(fixture.dir.file(QStringLiteral("clog_sync.txt"))));

        // Once the database takes the counts again, the next run books them.
        QVERIFY(fixture.exec(QStringLiteral("DROP TRIGGER refuseOut")));
        synchronise(synchronizer);
        QCOMPARE(fixture.rows(), exampleRows);
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
    }

    // Covers a terminal that keeps its file after the counts are booked. Three runs meet the same
    // first record, and it may count only once.
    void refusedDeleteDoesNotBookTwice()
    {
        SynchronizerFixture fixture;
        // The server stays up and answers the delete with a refusal, unlike dyingOn, which ends
        // the server at that command.
        fixture.restart(0, refusing(QStringLiteral("DELE")));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());

        synchronise(synchronizer);
        // The counts stay booked although the run failed, because the delete is its last step.
        // Taking them back would be no help, as the file is still there to be read again.
        QCOMPARE(fixture.rows(), exampleRows);
        QVERIFY(fixture.server().exists(QStringLiteral("clog.txt")));
        QCOMPARE(synchronizer.statusText(), QStringLiteral("Fehler beim Synchronisieren : FtpDeleteFile"));

        // The same file again, still undeletable, with one record more.
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine, laterLine}));
        synchronise(synchronizer);
        // Now the delete is allowed. The third run finds both records already booked, adds nothing
        // and only removes the file.
        fixture.restart(0, FtpTestServer::Options());
        synchronise(synchronizer);

        // Across three runs hour 14 stays at 25 and 30, not 75 and 90, and hour 15 at 4 and 2, not
        // 8 and 4.
        QCOMPARE(fixture.rows(), exampleRows + QStringList({QStringLiteral("127.0.0.1|IN1|15=4"),
                                                            QStringLiteral("127.0.0.1|OUT1|15=2")}));
        // Two log lines for three runs: one per booked record, none for a run that booked nothing
        // new.
        QCOMPARE(programLogLines(QStringLiteral("log.txt")).size(), 2);
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));

        // With the file gone, the same record written anew by the terminal counts again.
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({laterLine}));
        synchronise(synchronizer);
        // Index 2 is the first row of hour 15, after the two rows of hour 14: 4 from before plus 4
        // from the new file.
        QCOMPARE(fixture.rows().at(2), QStringLiteral("127.0.0.1|IN1|15=8"));
    }

    // Shows that a failed clean-up of the booked lines does not hide equal records in a later
    // file. The terminal writes the same line into three files in turn, and all three have to
    // count.
    void aDeletedFileIsForgottenBeforeTheNextBooking()
    {
        SynchronizerFixture fixture;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());
        synchronise(synchronizer); // creates the table of booked lines
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        // The delete on the terminal succeeds, but removing the booked lines from the database
        // fails, so they outlive the file they belong to.
        QVERIFY(fixture.exec(QStringLiteral("CREATE TRIGGER keepBooked BEFORE DELETE ON tblOfflineGebucht "
                                            "BEGIN SELECT RAISE(ABORT, 'kept'); END")));

        synchronise(synchronizer);
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
        QVERIFY(fixture.exec(QStringLiteral("DROP TRIGGER keepBooked")));

        // The terminal records the same counts again in a new file.
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        synchronise(synchronizer);
        // Three files with 25 and 30 each make 75 and 90. If the leftover lines still counted as
        // booked, the third file would be skipped and the rows would stay at 50 and 60.
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("127.0.0.1|IN1|14=75"), QStringLiteral("127.0.0.1|OUT1|14=90")}));
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
    }

    void terminalLostBeforeTheDeleteLosesNothing()
    {
        SynchronizerFixture fixture;
        // The server goes down when the delete arrives, so the synchronizer cannot learn whether
        // the file is gone.
        fixture.restart(0, dyingOn(QStringLiteral("DELE")));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());

        QCOMPARE(synchronise(synchronizer), QStringList{terminal});
        // The server's end may show only after the run has ended, so the test waits for it before
        // it looks at the file and restarts the server.
        QTRY_VERIFY(!fixture.server().isRunning());
        QVERIFY(fixture.server().exists(QStringLiteral("clog.txt")));
        QCOMPARE(fixture.rows(), exampleRows);

        fixture.restart(0, FtpTestServer::Options());
        synchronise(synchronizer);
        QCOMPARE(fixture.rows(), exampleRows);
        // The second run only makes up for the missing delete; a second log line would mean that
        // the record was booked again.
        QCOMPARE(programLogLines(QStringLiteral("log.txt")).size(), 1);
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
    }

    // The delete never reached the terminal and its answer never came; the terminal then wrote on
    // into the same file: only the new record counts.
    void aDeleteThatNeverArrivedBooksTheGrownFileOnce()
    {
        SynchronizerFixture fixture;
        fixture.restart(0, dyingOn(QStringLiteral("DELE")));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());
        synchronise(synchronizer);
        QTRY_VERIFY(!fixture.server().isRunning());
        QCOMPARE(fixture.rows(), exampleRows);

        fixture.restart(0, FtpTestServer::Options());
        // The grown file starts with the booked line and goes on with a new one. Compare
        // aLostDeleteReplyHidesNoLaterRecord, where the booked line stands alone in a later file
        // and does count again. A change to how files are told apart has to keep both results.
        fixture.server().writeLater(QStringLiteral("clog.txt"), crlfLines({exampleLine, laterLine}), 3600);
        synchronise(synchronizer);
        QCOMPARE(fixture.rows(), exampleRows + QStringList({QStringLiteral("127.0.0.1|IN1|15=4"),
                                                            QStringLiteral("127.0.0.1|OUT1|15=2")}));
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
    }

    void unreachableTerminalEndsTheRunWithoutBlocking()
    {
        SynchronizerFixture fixture;
        // Nothing listens on this port, so the connection itself fails and no FTP command is
        // exchanged.
        fixture.setFtpPort(closedLoopbackPort());
        Synchronizer synchronizer(fixture.lookups());
        QSignalSpy finished(&synchronizer, &Synchronizer::finished);
        QSignalSpy idle(&synchronizer, &Synchronizer::idle);

        synchronizer.synchronize(terminal);
        // Even an immediate failure may not be reported from within synchronize(); the caller gets
        // control back first and hears of the end through the event loop.
        QCOMPARE(finished.count(), 0);
        QVERIFY(finished.wait(30000));
        QCOMPARE(synchronizer.statusText(), QStringLiteral("Fehler beim Synchronisieren : InternetConnect"));
        // A failed run gives up its place like a good one, otherwise idle would never come.
        QCOMPARE(idle.size(), 1);
        QVERIFY(fixture.rows().isEmpty());
    }

    void runsOfTwoTerminalsGoOnSideBySide()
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
        // Asking again for a terminal that is already running is dropped: no further started
        // signal comes, and nothing is put on the waiting list.
        synchronizer.synchronize(terminal);
        synchronizer.synchronize(QStringLiteral("127.0.0.2"));
        QVERIFY(synchronizer.isRunning(terminal));
        QVERIFY(synchronizer.isRunning(QStringLiteral("127.0.0.2")));
        QCOMPARE(started.size(), 2);
        QVERIFY(synchronizer.waitingAddresses().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
        // One idle for two runs: it comes when the last of them has ended, not after each.
        QTRY_COMPARE(idle.size(), 1);

        // Which terminal finishes first is left open, and with it the order of the rows, so both
        // lists are sorted before they are compared.
        QStringList ended = {finished.at(0).at(0).toString(), finished.at(1).at(0).toString()};
        ended.sort();
        QCOMPARE(ended, QStringList({terminal, QStringLiteral("127.0.0.2")}));
        QStringList rows = fixture.rows();
        rows.sort();
        // The counts of the second terminal are booked under its name Kasse, not under its
        // address.
        QStringList expected =
            exampleRows + QStringList({QStringLiteral("Kasse|IN1|15=4"), QStringLiteral("Kasse|OUT1|15=2")});
        expected.sort();
        QCOMPARE(rows, expected);
        QVERIFY(!fixture.server(0).exists(QStringLiteral("clog.txt")));
        QVERIFY(!fixture.server(1).exists(QStringLiteral("clog.txt")));
    }

    // A terminal whose FTP server accepts and never greets is given up after the connect
    // timeout; the other terminal's run does not wait for it.
    void aMuteTerminalHoldsNoOther()
    {
        const QString mute = QStringLiteral("127.0.0.3");
        SynchronizerFixture fixture;
        // Short enough to keep the test quick, yet long enough for the other terminal to finish
        // while this one is still waiting, which the checks after the first finish depend on.
        fixture.setConnectTimeout(2);
        FtpTestServer::Options muteOptions;
        muteOptions.mute = true;
        fixture.addTerminal(mute, muteOptions);
        fixture.server(0).write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());
        QSignalSpy finished(&synchronizer, &Synchronizer::finished);

        // The mute terminal goes first on purpose: if runs took turns, the other one could not
        // finish before the timeout.
        synchronizer.synchronize(mute);
        synchronizer.synchronize(terminal);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
        QCOMPARE(finished.first().at(0).toString(), terminal);
        QVERIFY(synchronizer.isRunning(mute));
        QCOMPARE(fixture.rows(), exampleRows);

        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
        QCOMPARE(finished.at(1).at(0).toString(), mute);
        const QStringList errors = programLogLines(QStringLiteral("error.log"));
        QCOMPARE(errors.size(), 1);
        // A server that accepts the connection but sends no greeting is logged under the connect
        // step, the same step name as for a closed port.
        QVERIFY2(errors.first().contains(QStringLiteral("Synchronisation 127.0.0.3 InternetConnect: ")),
                 qPrintable(errors.first()));
    }

    // The terminal carried out the delete but its answer was lost: the file is gone, and a record
    // the terminal writes anew, equal to a booked one, is a new record.
    void aLostDeleteReplyHidesNoLaterRecord()
    {
        SynchronizerFixture fixture;
        FtpTestServer::Options dropping;
        // The server carries out the delete and keeps back only the answer, so to the synchronizer
        // this looks much like dyingOn, but the file is really gone.
        dropping.dropReply << QStringLiteral("DELE");
        fixture.restart(0, dropping);
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());

        synchronise(synchronizer);
        QCOMPARE(fixture.rows(), exampleRows);
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));

        fixture.restart(0, FtpTestServer::Options());
        fixture.server().writeLater(QStringLiteral("clog.txt"), crlfLines({exampleLine}), 3600);
        synchronise(synchronizer);
        // 25 + 25 and 30 + 30: the line is equal to a booked one but comes from a new file, so it
        // counts in full.
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("127.0.0.1|IN1|14=50"), QStringLiteral("127.0.0.1|OUT1|14=60")}));
        QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
    }

    // The station was killed after the terminal deleted its file and before the booked lines were
    // forgotten: the next station still tells the new file from the old one.
    void aKillBetweenDeleteAndCleanUpHidesNoLaterRecord()
    {
        SynchronizerFixture fixture;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        {
            // The inner scope ends this synchronizer's life before the trigger is dropped. Nothing
            // held in memory reaches the next one, and its destructor cannot clean up the booked
            // lines either.
            Synchronizer synchronizer(fixture.lookups());
            synchronise(synchronizer); // creates the tables of booked lines
            QVERIFY(fixture.exec(QStringLiteral("CREATE TRIGGER keepBooked BEFORE DELETE ON tblOfflineGebucht "
                                                "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
            // This file and the one written for the restarted station hold the same bytes; only
            // the last argument of writeLater sets them apart.
            fixture.server().writeLater(QStringLiteral("clog.txt"), crlfLines({exampleLine}), 1800);
            synchronise(synchronizer);
            QVERIFY(!fixture.server().exists(QStringLiteral("clog.txt")));
        }
        QVERIFY(fixture.exec(QStringLiteral("DROP TRIGGER keepBooked")));

        Synchronizer restarted(fixture.lookups());
        fixture.server().writeLater(QStringLiteral("clog.txt"), crlfLines({exampleLine}), 3600);
        synchronise(restarted);
        // First, second and third file each add 25 and 30. Rows of 50 and 60 would mean that the
        // restarted synchronizer took the third file for the second.
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("127.0.0.1|IN1|14=75"), QStringLiteral("127.0.0.1|OUT1|14=90")}));
    }

    // A wrong password fails every run: one line in the error log per outage, with the terminal,
    // the step and the server's reply, never the password.
    void aFailingTerminalIsLoggedOncePerOutage()
    {
        SynchronizerFixture fixture;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        fixture.setFtpPassword(QStringLiteral("falsch-geheim"));
        Synchronizer synchronizer(fixture.lookups());
        QSignalSpy failed(&synchronizer, &Synchronizer::failed);

        synchronise(synchronizer);
        synchronise(synchronizer);
        // The signal comes for each failed run, while error.log gets a line only for the first of
        // them.
        QCOMPARE(failed.size(), 2);
        QStringList errors = programLogLines(QStringLiteral("error.log"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral(" Private Sub Timer1_Timer Synchronisation 127.0.0.1 "
                                                        "InternetConnect: 530 ")),
                 qPrintable(errors.first()));
        QVERIFY(!errors.first().contains(QStringLiteral("falsch-geheim")));
        // failure() keeps the text that the failed signal carried as its second argument, so a
        // late reader sees the same message.
        QCOMPARE(synchronizer.failure(terminal), failed.first().at(1).toString());

        fixture.setFtpPassword(QStringLiteral("qoj"));
        // A successful run ends the outage and clears the stored failure. Without it the next
        // wrong password would still belong to the old outage and add no line.
        synchronise(synchronizer);
        QVERIFY(synchronizer.failure(terminal).isEmpty());
        QCOMPARE(fixture.rows(), exampleRows);
        fixture.setFtpPassword(QStringLiteral("falsch-geheim"));
        synchronise(synchronizer);
        // One line for each of the two outages, although three runs failed.
        QCOMPARE(programLogLines(QStringLiteral("error.log")).size(), 2);
    }

    void aHeldTerminalWaitsUntilReleased()
    {
        SynchronizerFixture fixture;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());
        QSignalSpy finished(&synchronizer, &Synchronizer::finished);

        // hold() succeeds only while the terminal is not running. From then on a request for it is
        // kept in the waiting list instead of being started or lost.
        QVERIFY(synchronizer.hold(terminal));
        synchronizer.synchronize(terminal);
        QVERIFY(!synchronizer.isRunning());
        QCOMPARE(synchronizer.waitingAddresses(), QStringList{terminal});
        QCOMPARE(synchronizer.bookedRuns(terminal), quint64(0));
        synchronizer.release(terminal);
        // release() starts the waiting run itself, before it returns; no second synchronize() is
        // needed.
        QVERIFY(synchronizer.isRunning(terminal));
        // A running terminal cannot be held, so a caller has to check the result before it relies
        // on having the terminal to itself.
        QVERIFY(!synchronizer.hold(terminal));
        QVERIFY(finished.wait(30000));
        QCOMPARE(synchronizer.bookedRuns(terminal), quint64(1));
        QCOMPARE(fixture.rows(), exampleRows);
    }

    void unknownAddressEndsAtOnce()
    {
        SynchronizerFixture fixture;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());

        // The run ends with the usual signal even without a terminal behind the address, so a
        // caller waiting for the end does not hang.
        QCOMPARE(synchronise(synchronizer, QStringLiteral("127.0.0.9")), QStringList{QStringLiteral("127.0.0.9")});
        QVERIFY(programLogLines(QStringLiteral("error.log"))
                    .first()
                    .endsWith(QStringLiteral(" Private Sub Timer1_Timer Kein Terminal mit der Adresse 127.0.0.9 : 0")));
        // The log on the known terminal stays untouched: an unknown address must not fall back to
        // another terminal.
        QVERIFY(fixture.server().commands().isEmpty());
        QVERIFY(fixture.rows().isEmpty());
    }

    // Settings changed between runs count from the next run on.
    void eachRunAsksForTheCurrentSettings()
    {
        SynchronizerFixture fixture;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());
        // The rename comes after the constructor, so a synchronizer that read the names only once
        // would book under the old one.
        fixture.rename(terminal, QStringLiteral("Eingang Nord"));

        synchronise(synchronizer);
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("Eingang Nord|IN1|14=25"), QStringLiteral("Eingang Nord|OUT1|14=30")}));
    }
};

// The tests need an event loop but no window system, so a core application is enough. The include
// below is needed because a class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestSynchronizer)
#include "tst_Synchronizer.moc"
