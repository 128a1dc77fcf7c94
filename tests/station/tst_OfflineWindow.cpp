/*
 * Tests the window that fetches a terminal's clog.txt over FTP, removes the lines of a date range
 * and, after a question, puts the rest back. A loopback FTP server plays the terminal, the clock
 * is fixed, and message boxes are answered by the test, so results can be compared by text and
 * byte. Window and station share one synchronizer, and the last two tests check that only one of
 * them works on a terminal's file at a time. The fixture has to exist before the settings are
 * read, since it configures the terminals.
 */
#include "core/counting/CountingStation.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "station/OfflineWindow.h"
#include "tests/support/OfflineTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Chosen for the range 1 to 15 April: the hour before it, its first hour, an empty line, its last
// hour, the hour after it, and a line whose date cannot be read. The tests refer to these lines by
// index. The counts differ, so a sum shows which lines were booked.
const QStringList terminalLog = {QStringLiteral("31.03.2008 23:00      1      2"),
                                 QStringLiteral("01.04.2008 00:00      3      4"),
                                 QString(),
                                 QStringLiteral("15.04.2008 23:00      5      6"),
                                 QStringLiteral("16.04.2008 00:00      7      8"),
                                 QStringLiteral("xx.04.2008 10:00      9      9")};

// The placeholder takes the number of lines that remain, not the number removed.
const QString question = QStringLiteral("Soll die interne Datenbank wirklich mit %1 Einträgen überschrieben werden ?");

// A station with two terminals whose first one serves terminalLog; today is 30 April 2008.
class OfflineFixture {
public:
    OfflineFixture()
    {
        // Fixed before a window is created, because the default range is derived from today.
        Clock::setNow(QDateTime(QDate(2008, 4, 30), QTime(12, 0)));
        QVERIFY(server.start());
        server.write(QStringLiteral("clog.txt"), crlfLines(terminalLog));
        configureTerminals({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")}, server.port());
    }
    // Gives the clock back, so the fixed date does not leak into later tests.
    ~OfflineFixture() { Clock::reset(); }

    TempProgramDir dir;
    FtpTestServer server;
};

QStringList entries(OfflineWindow& form, const char* list)
{
    QStringList result;
    const QListWidget* widget = control<QListWidget>(&form, list);
    for (int i = 0; i < widget->count(); ++i)
        result << widget->item(i)->text();
    return result;
}

// Enters the dates as plain text without formatting them, so short forms such as 1.4.2008 reach
// the window's own parser.
void setRange(OfflineWindow& form, const QString& first, const QString& last)
{
    control<QLineEdit>(&form, "adatum")->setText(first);
    control<QLineEdit>(&form, "edatum")->setText(last);
}

// Runs Ausführen and waits until the question was answered and any upload has ended.
void runAndAnswer(OfflineWindow& form, const MessageBoxRecorder& boxes)
{
    control<QPushButton>(&form, "Command1")->click();
    // The first condition protects last(), which must not be called on an empty list.
    QTRY_VERIFY_WITH_TIMEOUT(
        !boxes.shown().isEmpty() && boxes.shown().last().title == QStringLiteral("Statistik überschreiben"), 30000);
    // No is the preselected button, so an accidental Enter does not overwrite the terminal's file.
    QCOMPARE(boxes.shown().last().defaultButton, QMessageBox::No);
    // After No there is no event to wait for, so a fixed pause gives an unwanted upload or further
    // box the time to show up.
    QTest::qWait(1500);
}

// Adds up the counts of the statistics table. An empty table gives 0 through COALESCE, whereas -1
// means that the query failed, so the two cannot be confused.
qint64 bookedPassages()
{
    qint64 sum = -1;
    {
        // Query and database handle live in this inner block because Qt expects them to be gone
        // before their connection is removed.
        OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("check"), OpenMode::ReadWrite);
        QSqlQuery query(opened.db);
        if (query.exec(QStringLiteral("SELECT COALESCE(SUM(Haeufigkeit),0) FROM tblstatistik")) && query.next())
            sum = query.value(0).toLongLong();
    }
    closeDatabase(QStringLiteral("check"));
    return sum;
}

} // namespace

class TestFormOffline : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadShowsTheLastThirtyOneDaysAndTheTerminals()
    {
        OfflineFixture fixture;
        StationSettings stationSettings(settingsFile());
        CountingStation station(stationSettings);
        // Declared after the settings and the station it uses, and therefore destroyed before
        // them. The other tests keep the same order.
        OfflineWindow form(stationSettings, station.synchronizer());
        QCOMPARE(form.windowTitle(), QStringLiteral("Verwaltung der im offline Modus aufgezeichneten Daten"));
        // Today counts as one of the 31 days: 30 April minus 30 days is 31 March.
        QCOMPARE(control<QLineEdit>(&form, "adatum")->text(), QStringLiteral("31.03.2008"));
        QCOMPARE(control<QLineEdit>(&form, "edatum")->text(), QStringLiteral("30.04.2008"));
        const QComboBox* addresses = control<QComboBox>(&form, "ipadresse");
        QCOMPARE(addresses->count(), 2);
        QCOMPARE(addresses->itemText(1), QStringLiteral("127.0.0.2"));
        QCOMPARE(addresses->currentText(), QStringLiteral("127.0.0.1"));
        QVERIFY(control<QPushButton>(&form, "Command1")->isEnabled());
        QCOMPARE(control<QPushButton>(&form, "Command1")->text(), QStringLiteral("Ausführen"));
        QVERIFY(control<QPlainTextEdit>(&form, "FTP_dir")->isHidden());
    }

    // Both ends of the range belong to it: 01.04. 00:00 and 15.04. 23:00 are removed. The empty
    // line goes too, while the line with the unreadable date is kept rather than lost.
    void cutsTheRangeAndPutsTheFileBackAfterYes()
    {
        OfflineFixture fixture;
        MessageBoxRecorder boxes(QMessageBox::Yes);
        StationSettings stationSettings(settingsFile());
        CountingStation station(stationSettings);
        OfflineWindow form(stationSettings, station.synchronizer());
        setRange(form, QStringLiteral("1.4.2008"), QStringLiteral("15.04.2008"));

        runAndAnswer(form, boxes);
        // The success text appears once the upload is through, so the server's file is compared
        // only after this wait.
        QTRY_COMPARE_WITH_TIMEOUT(control<QLabel>(&form, "statusPanel1")->text(),
                                  QStringLiteral("erfolgreich abgeschlossen !"), 30000);

        // The first list shows the file as fetched, including its empty line; the second shows
        // what is left of it.
        QCOMPARE(entries(form, "aListe"), terminalLog);
        const QStringList kept = {terminalLog[0], terminalLog[4], terminalLog[5]};
        QCOMPARE(entries(form, "eListe"), kept);
        QCOMPARE(control<QLabel>(&form, "statusPanel2")->text(), QStringLiteral("3  Listeneinträge überarbeitet ..."));
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().text, question.arg(3));
        QCOMPARE(boxes.shown().first().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(fixture.server.read(QStringLiteral("clog.txt")), crlfLines(kept));
        // The new directory listing may come later than the success text and is awaited
        // separately. The size in it has to equal the bytes of the three kept lines with their
        // line ends.
        QTRY_VERIFY_WITH_TIMEOUT(control<QPlainTextEdit>(&form, "FTP_dir")
                                     ->toPlainText()
                                     .contains(QStringLiteral("clog.txt  ") + QString::number(crlfLines(kept).size())),
                                 30000);
    }

    // After a first run with No on terminal one, switching the address has to fetch and write the
    // other terminal's file, with nothing carried over from the first.
    void anotherTerminalIsEditedWithItsOwnFile()
    {
        OfflineFixture fixture;
        FtpTestServer second;
        FtpTestServer::Options options;
        options.host = QStringLiteral("127.0.0.2");
        // The same port on another loopback address, because the settings were written with one
        // port for both terminals.
        options.port = fixture.server.port();
        QVERIFY(second.start(options));
        // One line inside the range and one after it, so a single line has to remain on the second
        // terminal.
        const QStringList secondLog = {terminalLog[1], terminalLog[4]};
        second.write(QStringLiteral("clog.txt"), crlfLines(secondLog));
        MessageBoxRecorder boxes(QMessageBox::No);
        StationSettings stationSettings(settingsFile());
        CountingStation station(stationSettings);
        OfflineWindow form(stationSettings, station.synchronizer());
        setRange(form, QStringLiteral("1.4.2008"), QStringLiteral("15.04.2008"));
        runAndAnswer(form, boxes);

        control<QComboBox>(&form, "ipadresse")->setCurrentIndex(1);
        // Changes the answer for the boxes still to come; the first run was declined.
        boxes.answerWith(QMessageBox::Yes);
        runAndAnswer(form, boxes);
        // Waits for the content on the second server itself, which is the result that matters
        // here.
        QTRY_COMPARE_WITH_TIMEOUT(second.read(QStringLiteral("clog.txt")), crlfLines({terminalLog[4]}), 30000);
        QCOMPARE(entries(form, "aListe"), secondLog);
        // The first terminal keeps its complete file, since its question was answered with No.
        QCOMPARE(fixture.server.read(QStringLiteral("clog.txt")), crlfLines(terminalLog));
    }

    // Both lines lie inside the range, so 0 entries remain and the question carries an additional
    // warning.
    void emptyResultWarnsThatEverythingGoes()
    {
        OfflineFixture fixture;
        fixture.server.write(QStringLiteral("clog.txt"), crlfLines({terminalLog[1], terminalLog[3]}));
        MessageBoxRecorder boxes(QMessageBox::Yes);
        StationSettings stationSettings(settingsFile());
        CountingStation station(stationSettings);
        OfflineWindow form(stationSettings, station.synchronizer());
        setRange(form, QStringLiteral("01.04.2008"), QStringLiteral("15.04.2008"));

        runAndAnswer(form, boxes);
        QTRY_COMPARE_WITH_TIMEOUT(control<QLabel>(&form, "statusPanel1")->text(),
                                  QStringLiteral("erfolgreich abgeschlossen !"), 30000);
        QCOMPARE(boxes.shown().first().text,
                 question.arg(0) + QStringLiteral("\r\rAchtung in diesem Fall wird die Datenbank koplett gelöscht !"));
        // The upload leaves an empty file on the terminal instead of deleting it; existence and
        // content are therefore checked separately.
        QVERIFY(fixture.server.exists(QStringLiteral("clog.txt")));
        QCOMPARE(fixture.server.read(QStringLiteral("clog.txt")), QByteArray());
    }

    void noLeavesTheTerminalsFileUnchanged()
    {
        OfflineFixture fixture;
        // One day before the default range begins, so this line has to stay, whereas the line of
        // today falls on its last day and is removed.
        const QString beforeRange = QStringLiteral("30.03.2008 12:00      1      1");
        const QString today = QStringLiteral("30.04.2008 12:00      1      1");
        const QByteArray original = crlfLines(terminalLog + QStringList{beforeRange, today});
        fixture.server.write(QStringLiteral("clog.txt"), original);
        MessageBoxRecorder boxes(QMessageBox::No);
        StationSettings stationSettings(settingsFile());
        CountingStation station(stationSettings);
        OfflineWindow form(stationSettings, station.synchronizer()); // default range: 31.03.2008 to 30.04.2008

        runAndAnswer(form, boxes);
        // Left are the line with the unreadable date and the one of 30 March, in the order of the
        // file. The first log line is dated 31 March and now falls inside the range.
        const QStringList kept = {terminalLog[5], beforeRange};
        QCOMPARE(entries(form, "eListe"), kept);
        QCOMPARE(boxes.shown().first().text, question.arg(2));
        QCOMPARE(fixture.server.read(QStringLiteral("clog.txt")), original);
        // An upload of identical bytes would pass the comparison above, so the server's commands
        // are checked for STOR as well.
        QVERIFY(!fixture.server.commands().contains(QStringLiteral("STOR")));
        // The shortened list is in the local copy even after No; the answer decides only about the
        // terminal.
        QCOMPARE(fixture.dir.read(QStringLiteral("clog.txt")), crlfLines(kept));
    }

    // Covers a date with impossible numbers, a word in the second field and an empty first field,
    // so either end of the range is checked.
    void rangeDatesThatAreNoDatesAreRefused_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("no real day") << "32.13.2008"
                                     << "15.04.2008";
        QTest::newRow("text") << "01.04.2008"
                              << "gestern";
        QTest::newRow("empty") << ""
                               << "15.04.2008";
    }

    void rangeDatesThatAreNoDatesAreRefused()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        OfflineFixture fixture;
        // Yes is prepared on purpose: if the question did come up, the upload would go ahead and
        // the checks on the server would notice.
        MessageBoxRecorder boxes(QMessageBox::Yes);
        StationSettings stationSettings(settingsFile());
        CountingStation station(stationSettings);
        OfflineWindow form(stationSettings, station.synchronizer());
        setRange(form, first, last);

        control<QPushButton>(&form, "Command1")->click();
        QTest::qWait(1500);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Fehlerhaftes Datum !")});
        // The dates are checked before the connection is made, so the server has not received a
        // single command.
        QVERIFY(fixture.server.commands().isEmpty());
        QVERIFY(entries(form, "aListe").isEmpty());
        QCOMPARE(fixture.server.read(QStringLiteral("clog.txt")), crlfLines(terminalLog));
    }

    // The terminal has no file, but a copy from an earlier run lies in the program directory. When
    // the download fails, that copy must be neither shown nor uploaded.
    void anOldLocalCopyIsNeverPutBack()
    {
        OfflineFixture fixture;
        QVERIFY(QFile::remove(fixture.server.rootDir() + QStringLiteral("/clog.txt")));
        fixture.dir.write(QStringLiteral("clog.txt"), crlfLines({terminalLog[0]}));
        MessageBoxRecorder boxes(QMessageBox::No);
        StationSettings stationSettings(settingsFile());
        CountingStation station(stationSettings);
        OfflineWindow form(stationSettings, station.synchronizer());

        control<QPushButton>(&form, "Command1")->click();
        // Two boxes are expected, first the server's reply and then the question whether to close
        // the connection. The pause after it would reveal a third.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.shown().size(), 2, 30000);
        QTest::qWait(1500);
        QVERIFY(boxes.shown().at(0).text.startsWith(QStringLiteral("FtpGetFile Extd Err: 550 ")));
        QCOMPARE(boxes.shown().at(1).text,
                 QStringLiteral("FtpGetFile Err: 12003\r\nVerbindung und Session schließen ?"));
        QCOMPARE(boxes.shown().size(), 2); // no question about overwriting
        QVERIFY(!fixture.server.exists(QStringLiteral("clog.txt")));
        QVERIFY(!fixture.server.commands().contains(QStringLiteral("STOR")));
        // The old copy is gone after the failed download, so a later step cannot take it for fresh
        // data.
        QVERIFY(!QFile::exists(fixture.dir.file(QStringLiteral("clog.txt"))));
        QVERIFY(entries(form, "aListe").isEmpty());
    }

    void unreachableTerminalIsReportedWithoutBlocking()
    {
        OfflineFixture fixture;
        // Writes the terminals again with a port on which nothing listens. This has to happen
        // before the settings are read below.
        configureTerminals({QStringLiteral("127.0.0.1")}, closedLoopbackPort());
        MessageBoxRecorder boxes(QMessageBox::Yes);
        StationSettings stationSettings(settingsFile());
        CountingStation station(stationSettings);
        OfflineWindow form(stationSettings, station.synchronizer());

        control<QPushButton>(&form, "Command1")->click();
        // No event loop has run since the click, so a box at this point would mean that the click
        // itself had waited for the connection.
        QVERIFY(boxes.shown().isEmpty()); // the click returns before the network answers
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.shown().isEmpty(), 30000);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Fehler !"));
        QCOMPARE(boxes.shown().first().text,
                 QStringLiteral("InternetConnect Err: 12029\r\nVerbindung und Session schließen ?"));
        QTest::qWait(1500);
        QVERIFY(entries(form, "aListe").isEmpty());
    }

    // The timed synchronisation comes while the question is open: it waits until the shortened
    // file is back on the terminal and then books that file once.
    void synchronisationWaitsWhileTheWindowHoldsTheFile()
    {
        OfflineFixture fixture;
        const QString terminal = QStringLiteral("127.0.0.1");
        StationSettings stationSettings(settingsFile());
        CountingStation station(stationSettings);
        Synchronizer& synchronizer = station.synchronizer();
        // Created before the first synchronisation is requested, so that no finished signal is
        // missed.
        QSignalSpy finished(&synchronizer, &Synchronizer::finished);
        bool waitedWhileHeld = false;
        // The answerer runs while the question is open, which is when the window holds the file.
        // This is the place to request a synchronisation and observe that it is put off. Other
        // boxes are simply answered with Ok.
        MessageBox::setAnswerer([&](const MessageBox::Shown& shown) {
            if (shown.title != QStringLiteral("Statistik überschreiben"))
                return QMessageBox::Ok;
            synchronizer.synchronize(terminal);
            // Ends as soon as the address is queued or a run has finished, so wrong behaviour
            // shows without using up the 30 seconds. The wait also keeps events running beneath
            // the open question.
            const bool settled = QTest::qWaitFor(
                [&] { return synchronizer.waitingAddresses().contains(terminal) || !finished.isEmpty(); }, 30000);
            // Held back means that the wait was decided, no run has finished and none is active
            // for this terminal.
            waitedWhileHeld = settled && finished.isEmpty() && !synchronizer.isRunning(terminal);
            return QMessageBox::Yes;
        });
        OfflineWindow form(stationSettings, synchronizer);
        setRange(form, QStringLiteral("1.4.2008"), QStringLiteral("15.04.2008"));

        control<QPushButton>(&form, "Command1")->click();
        // The waiting run starts without a further call once the window has released the file.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
        // The answerer refers to local variables of this test and is removed before they go out of
        // scope.
        MessageBox::setAnswerer(nullptr);
        QVERIFY(waitedWhileHeld);
        // The synchronisation takes the file off the terminal after booking it, so a second run
        // has nothing to count twice.
        QVERIFY(!fixture.server.exists(QStringLiteral("clog.txt")));
        // The next timed run finds nothing more to book.
        synchronizer.synchronize(terminal);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
        // Only the two kept lines with a readable date are booked: 1 + 2 and 7 + 8 make 18. The 9
        // and 9 of the unreadable line are left out, and booking twice would give 36.
        QCOMPARE(bookedPassages(), qint64(1 + 2 + 7 + 8));
    }

    // The reverse case: the synchronisation comes first, and the window has to refuse at once
    // instead of queueing.
    void aRunningSynchronisationKeepsTheWindowFromTheFile()
    {
        OfflineFixture fixture;
        MessageBoxRecorder boxes;
        StationSettings stationSettings(settingsFile());
        CountingStation station(stationSettings);
        OfflineWindow form(stationSettings, station.synchronizer());
        station.synchronizer().synchronize(QStringLiteral("127.0.0.1"));

        control<QPushButton>(&form, "Command1")->click();
        // Compared directly after the click without waiting, so the refusal has to come from the
        // click itself.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Die Synchronisation mit diesem Terminal läuft gerade. "
                                                           "Bitte versuchen Sie es gleich noch einmal.")});
        QSignalSpy finished(&station.synchronizer(), &Synchronizer::finished);
        // wait() accepts only a signal emitted from now on, so it also confirms that the run was
        // still going when the window was turned away.
        QVERIFY(finished.wait(30000));
        // The complete file is booked because the window removed nothing: 1 to 8 add up to 36,
        // again without the line whose date cannot be read.
        QCOMPARE(bookedPassages(), qint64(1 + 2 + 3 + 4 + 5 + 6 + 7 + 8));
    }
};

QTEST_MAIN(TestFormOffline)
#include "tst_OfflineWindow.moc"
