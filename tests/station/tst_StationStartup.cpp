/*
 * Starts the station on a prepared program directory and checks the traces it leaves: windows,
 * database rows, log lines, messages and the count of waiting passages. Some tests run MainWindow
 * inside the test process; two start the real program through QProcess and play its terminals with
 * SimulatedTerminal on loopback addresses. Where a test writes a settings file, it does so before
 * the start, because startUp() is expected to act on it.
 */
#include "station/MainWindow.h"
#include "station/TerminalWindow.h"
#include "tests/support/TerminalFixture.h"
#include "tests/support/UiTestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QMdiSubWindow>
#include <QProcess>
#include <QStatusBar>

namespace {

// Returns one "Terminal|Eingang|Grund" text per event in order of insertion, which rowid gives
// while nothing is deleted. In SQLite joining with NULL yields NULL, so "alle||Programmstart" also
// proves that Eingang holds empty text and not NULL.
QStringList programEvents(QSqlDatabase db)
{
    QStringList result;
    QSqlQuery query(db);
    query.exec(QStringLiteral("SELECT Terminal || '|' || Eingang || '|' || Grund FROM tblSabotage ORDER BY rowid"));
    while (query.next())
        result << query.value(0).toString();
    return result;
}

} // namespace

class TestStationStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The settings have no Sabotage section, yet both program events are expected: monitoring
    // counts as on unless the file switches it off.
    void firstStartCreatesTheDatabaseAndRecordsProgramEvents()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), "[Verbindung]\r\nAnzahl=3\r\nAdresse0=127.0.5.1\r\n"
                                                     "Adresse1=127.0.5.2\r\nAdresse2=127.0.5.3\r\n");
        {
            MainWindow window;
            QVERIFY(window.startUp());
            for (int i = 0; i < 3; ++i) {
                // device() hands out the terminal's widget; the title and position belong to the
                // MDI frame around it.
                auto* frame = qobject_cast<QMdiSubWindow*>(window.device(i)->parentWidget());
                QCOMPARE(frame->windowTitle(), QStringLiteral("Tallero %1").arg(i + 1));
                QCOMPARE(frame->y(), 1);
                if (i > 0)
                    QVERIFY(frame->x() > window.device(i - 1)->parentWidget()->x());
            }
            // Indexes run from 0, so with three terminals 3 is the first without a device.
            QVERIFY(!window.device(3));
            // Closed and destroyed before the database is read, so that the Programmende event is
            // already written.
            window.close();
        }
        QVERIFY(QFile::exists(dir.file(QStringLiteral("tallero.mdb"))));
        QVERIFY(dir.read(QStringLiteral("error.log")).contains("fehlte und wurde leer angelegt"));
        OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("check"), OpenMode::ReadOnly);
        QCOMPARE(programEvents(opened.db),
                 QStringList({QStringLiteral("alle||Programmstart"), QStringLiteral("alle||Programmende")}));
        // The handle must be released before its connection is closed, or Qt reports the
        // connection as still in use.
        opened.db = QSqlDatabase();
        closeDatabase(QStringLiteral("check"));
    }

    // Counterpart to the first start: isOn=False must keep the table from being created at all,
    // not just leave it empty. No terminals are needed for that.
    void withoutMonitoringNoEventTableIsCreated()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), "[Verbindung]\r\nAnzahl=0\r\n[Sabotage]\r\nisOn=False\r\n");
        {
            MainWindow window;
            QVERIFY(window.startUp());
            window.close();
        }
        OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("check"), OpenMode::ReadOnly);
        QVERIFY(!opened.db.tables().contains(QStringLiteral("tblSabotage")));
        opened.db = QSqlDatabase();
        closeDatabase(QStringLiteral("check"));
    }

    void fileThatIsNoDatabaseStopsTheStation()
    {
        TempProgramDir dir;
        // 2048 bytes of 'x' lack the SQLite header, so the file exists but cannot be read as a
        // database.
        dir.write(QStringLiteral("tallero.mdb"), QByteArray(2048, 'x'));
        // In place before startUp(), so that the message it raises is recorded.
        MessageBoxRecorder boxes;
        MainWindow window;
        QVERIFY(!window.startUp());
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY(boxes.texts().first().contains(QStringLiteral("keine lesbare Datenbank")));
        QVERIFY(boxes.texts().first().endsWith(QStringLiteral("Das Programm wird beendet.")));
    }

    // The limit of 51 leaves the indexes 0 to 50. The notice has to reach the log and the status
    // bar, while no message box may appear that would hold up the start.
    void moreThanFiftyOneTerminalsAreBoundedAndReportedWithoutWaiting()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), "[Verbindung]\r\nAnzahl=60\r\n[Sabotage]\r\nisOn=False\r\n");
        const QString notice = QStringLiteral(
            "In den Einstellungen sind 60 Terminals eingetragen; es werden nur die ersten 51 verwendet.");
        MessageBoxRecorder boxes;
        MainWindow window;
        QVERIFY(window.startUp());
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(window.device(50));
        QVERIFY(!window.device(51));
        QVERIFY(QString::fromUtf8(dir.read(QStringLiteral("error.log"))).contains(notice));
        auto* status = control<QStatusBar>(&window, "statusBar");
        QCOMPARE(status->currentMessage(), notice);
    }

    // Killed while another program holds the write lock, the station loses the passages waiting
    // in memory; the next start names how many.
    void aKilledStationNamesItsWaitingPassagesOnTheNextStart()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), "[Verbindung]\r\nAnzahl=1\r\nAdresse0=127.0.5.21\r\n");
        SimulatedTerminal terminal(QHostAddress(QStringLiteral("127.0.5.21")));
        QVERIFY(terminal.listen());
        QProcess station;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the child process at the temporary directory, where it finds the settings written
        // above and leaves its own files.
        environment.insert(QStringLiteral("TALLERO_HOME"), dir.path());
        // Lets the program run without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        station.setProcessEnvironment(environment);
        station.start(QStringLiteral(TEST_BIN_DIR "/tallero"), {});
        QVERIFY(station.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(terminal.inputConnected(), 10000);
        constexpr int passages = 3;
        {
            // Held until the station has been killed, so none of the passages can reach the
            // database in the meantime.
            WriteLockHolder lock;
            for (int i = 0; i < passages; ++i) {
                // One passage as a sequence of input states: the first input, then both, then
                // none. Three rounds give the three passages.
                for (const quint8 bits : {0x01, 0x03, 0x00}) {
                    terminal.setInputByte(bits);
                    const auto polls = terminal.received().count('T');
                    // Waits until two more polls have come than before, so a state is not
                    // overwritten by the next one before the station has asked for it.
                    QTRY_VERIFY(terminal.received().count('T') >= polls + 2);
                }
            }
            // The waiting count has to be on disk before the kill, since a killed process gets no
            // chance to write it on its way out.
            QTRY_COMPARE(dir.read(QStringLiteral("warteschlange.txt")).trimmed(), QByteArray::number(passages));
            station.kill();
            QVERIFY(station.waitForFinished());
        }
        {
            // The next start runs in the test process on the same directory and finds the count
            // left by the killed one.
            MainWindow window;
            QVERIFY(window.startUp());
            window.close();
        }
        QVERIFY(dir.read(QStringLiteral("error.log"))
                    .contains(QStringLiteral("Beim letzten Programmende warteten noch 3 Durchgänge auf die Datenbank; "
                                             "sie wurden nicht gespeichert.")
                                  .toUtf8()));
        // Reported once and then cleared, so a later start would not name the same loss again.
        QCOMPARE(dir.read(QStringLiteral("warteschlange.txt")).trimmed(), QByteArray("0"));
    }

    void stationProgramCountsSimulatedPassages()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"),
                  "[Verbindung]\r\nAnzahl=2\r\nAdresse0=127.0.5.11\r\nAdresse1=127.0.5.12\r\n"
                  "[Namenszuweisungen]\r\nIPName0=West\r\nIPName1=Ost\r\n");
        SimulatedTerminal west(QHostAddress(QStringLiteral("127.0.5.11")));
        SimulatedTerminal east(QHostAddress(QStringLiteral("127.0.5.12")));
        QVERIFY(west.listen() && east.listen());
        // The spies are attached before the program starts, so the first polls are not missed.
        QSignalSpy westPolled(&west, &SimulatedTerminal::bytesReceived);
        QSignalSpy eastPolled(&east, &SimulatedTerminal::bytesReceived);

        QProcess station;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TALLERO_HOME"), dir.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        station.setProcessEnvironment(environment);
        station.start(QStringLiteral(TEST_BIN_DIR "/tallero"), {});
        QVERIFY(station.waitForStarted());
        // Counting has begun once both connections stand and the first polls came.
        QTRY_VERIFY_WITH_TIMEOUT(
            west.secondConnected() && east.secondConnected() && !westPolled.isEmpty() && !eastPolled.isEmpty(), 10000);

        // The order of the two inputs gives the direction: 0 then 1 is expected as IN1 and 1 then
        // 0 as OUT1, while on the other pair 3 then 2 is expected as IN2.
        west.passage(0, 1);
        east.passage(3, 2);
        QTest::qWait(700);
        west.passage(1, 0);

        // A second, read-only connection looks on while the station is still running and writing.
        OpenedDatabase opened =
            openDatabase(dir.file(QStringLiteral("tallero.mdb")), QStringLiteral("check"), OpenMode::ReadOnly);
        QVERIFY2(opened.ok(), qPrintable(opened.error));
        // Runs a new query on each call. The QTRY macro below calls it repeatedly until the rows
        // match, so it must not keep an old result.
        const auto counted = [&] {
            QStringList rows;
            QSqlQuery query(opened.db);
            query.exec(QStringLiteral(
                "SELECT IP || ' ' || Eingang || ' ' || Haeufigkeit FROM tblstatistik ORDER BY IP, Eingang"));
            while (query.next())
                rows << query.value(0).toString();
            return rows;
        };
        QTRY_COMPARE_WITH_TIMEOUT(
            counted(),
            QStringList({QStringLiteral("Ost IN2 1"), QStringLiteral("West IN1 1"), QStringLiteral("West OUT1 1")}),
            10000);
        opened.db = QSqlDatabase();
        closeDatabase(QStringLiteral("check"));
        // Killing is enough here, because the counts were read before and no shutdown event is
        // checked.
        station.kill();
        station.waitForFinished();
    }
};

QTEST_MAIN(TestStationStartup)
#include "tst_StationStartup.moc"
