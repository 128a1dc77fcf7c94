/*
 * Runs the counting service as a separate process and the desktop window inside the test process,
 * and checks which of the two counts, what it stores and what the other one shows. Both read the
 * same settings file from a temporary program directory, so that file is written before either
 * starts. Passages are then played at simulated terminals on loopback addresses. Results are read
 * back from the database, the HTTP API, the widgets and the webhooks.
 */
#include "core/counting/CountingStation.h"
#include "station/MainWindow.h"
#include "station/OfflineWindow.h"
#include "tests/support/AlertReceivers.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TerminalFixture.h"
#include "tests/support/UiTestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <csignal>

namespace {

const QString apiBase = QStringLiteral("http://127.0.12.120:8470");

// Two terminals, West counting for floor 1, and the API on its own loopback address.
const QByteArray settings = "[Verbindung]\r\nAnzahl=2\r\nAdresse0=127.0.12.21\r\nAdresse1=127.0.12.22\r\n"
                            "[Namenszuweisungen]\r\nIPName0=West\r\nIPName1=Ost\r\n"
                            "[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=1\r\netagenZaehler10=127.0.12.21\r\n"
                            "[Dienst]\r\nAdresse=127.0.12.120\r\n";

struct Terminals {
    Terminals() { QVERIFY(west.listen() && east.listen()); }

    // Passages played before a counter is connected are lost, so this comes before playScript. It
    // cannot tell whose connection it sees; an earlier counter must be gone first.
    void waitForCounter()
    {
        QTRY_VERIFY_WITH_TIMEOUT(west.inputConnected() && east.inputConnected(), 10000);
        QTest::qWait(200);
    }

    // The same people, the same way, for every counter.
    void playScript()
    {
        // The second input of a passage is the one that counts. West therefore gets OUT1, IN1 and
        // OUT1 again, ending at IN1 1 and OUT1 2; East gets input 2, which is IN2.
        west.passage(0, 1);
        east.passage(3, 2);
        QTest::qWait(700);
        west.passage(1, 0);
        QTest::qWait(700);
        west.passage(0, 1);
    }

    SimulatedTerminal west{QHostAddress(QStringLiteral("127.0.12.21"))};
    SimulatedTerminal east{QHostAddress(QStringLiteral("127.0.12.22"))};
};

// The service counting at both terminals, in a program directory of its own.
struct ServiceBeside {
    explicit ServiceBeside(const QByteArray& more = {})
    {
        dir.write(QStringLiteral("einstellung.ini"), settings + more);
    }
    bool start()
    {
        service.start();
        if (!service.waitForApi(apiBase))
            return false;
        terminals.waitForCounter();
        return true;
    }

    // Order matters: the service is built from dir.path(), and on destruction it goes first, while
    // its directory and the terminals still exist.
    Terminals terminals;
    TempProgramDir dir;
    ServiceProcess service{dir.path()};
};

// Only the first column is returned, which is why callers join their columns with '|' in the SQL.
// A statement that fails gives an empty list, so polling callers simply try again.
QStringList selectAll(const QString& path, const QString& statement)
{
    QStringList result;
    {
        // The inner block ends the query and the database handle before closeDatabase, since Qt
        // wants neither alive when a named connection is removed.
        OpenedDatabase opened = openDatabase(path, QStringLiteral("compare"), OpenMode::ReadOnly);
        QSqlQuery query(opened.db);
        query.exec(statement);
        while (query.next())
            result << query.value(0).toString();
    }
    closeDatabase(QStringLiteral("compare"));
    return result;
}

// The count is the fifth field, which the viewer test cuts out with section('|', 4). Passages in
// the same hour raise a count instead of adding a row: the script gives three rows, West IN1 with
// 1, West OUT1 with 2 and East IN2 with 1.
QStringList hourRows(const TempProgramDir& dir)
{
    return selectAll(dir.file(QStringLiteral("tallero.mdb")),
                     QStringLiteral("SELECT IP || '|' || Eingang || '|' || Datum || '|' || Stunde || '|' || "
                                    "Haeufigkeit FROM tblstatistik ORDER BY IP, Eingang, Datum, Stunde"));
}

QStringList events(const TempProgramDir& dir)
{
    return selectAll(
        dir.file(QStringLiteral("tallero.mdb")),
        QStringLiteral("SELECT Terminal || '|' || Eingang || '|' || Grund FROM tblSabotage ORDER BY rowid"));
}

const QList<QStringList> expectedTotals = {
    {QStringLiteral("IN1: 1"), QStringLiteral("OUT1: 2"), QStringLiteral("IN2: 0"), QStringLiteral("OUT2: 0")},
    {QStringLiteral("IN1: 0"), QStringLiteral("OUT1: 0"), QStringLiteral("IN2: 1"), QStringLiteral("OUT2: 0")}};

// The day totals of a row of the service's table, one column per input.
QStringList rowTotals(const QTableWidget* table, int row)
{
    QStringList totals;
    // Columns 3 to 6 hold inputs 0 to 3. A cell not filled yet reads as an empty string, so a
    // polling comparison tries again instead of dereferencing null.
    for (int column = 3; column < 7; ++column)
        totals << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return totals;
}

int dayTotalOf(const QJsonArray& terminals, int terminal, int input)
{
    return terminals[terminal]
        .toObject()
        .value(QStringLiteral("inputs"))
        .toArray()[input]
        .toObject()
        .value(QStringLiteral("dayTotal"))
        .toInt();
}

} // namespace

class TestCountingService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serviceWritesWhatTheDesktopStationWrites()
    {
        Terminals terminals;
        QStringList desktopRows;
        QStringList desktopEvents;
        {
            TempProgramDir dir;
            dir.write(QStringLiteral("einstellung.ini"), settings);
            {
                // The window's block ends before the events are read, because the expected list
                // includes Programmende, which is logged only when the counter ends.
                MainWindow window;
                QVERIFY(window.startUp());
                QVERIFY(!window.isViewing());
                terminals.waitForCounter();
                terminals.playScript();
                QTRY_COMPARE_WITH_TIMEOUT(hourRows(dir).size(), 3, 10000);
                // Three rows exist as soon as West's second passage is stored; the third only
                // raises a count. Waiting for OUT1 to reach 2 makes sure the whole script is
                // counted before the window closes.
                QTRY_COMPARE(window.station().link(0)->dayTotal(1), 2);
                window.close();
            }
            desktopRows = hourRows(dir);
            desktopEvents = events(dir);
        }
        // Without this wait, waitForCounter below could be satisfied by the desktop's old
        // connections, and the script would run before the service has connected.
        QTRY_VERIFY(!terminals.west.inputConnected() && !terminals.east.inputConnected());

        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), settings);
        ServiceProcess service(dir.path());
        service.start();
        QVERIFY(service.waitForApi(apiBase));
        terminals.waitForCounter();
        terminals.playScript();
        QTRY_COMPARE_WITH_TIMEOUT(hourRows(dir), desktopRows, 10000);
        QTRY_COMPARE(dayTotalOf(httpGet(apiBase + QStringLiteral("/api/terminals")).json(), 0, 1), 2);
        const QJsonArray api = httpGet(apiBase + QStringLiteral("/api/terminals")).json();
        for (int i = 0; i < 2; ++i)
            QCOMPARE(api[i].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("online"));
        QCOMPARE(dayTotalOf(api, 0, 0), 1);
        QCOMPARE(dayTotalOf(api, 1, 2), 1);
        QCOMPARE(service.terminate(), 0);
        QCOMPARE(events(dir), desktopEvents);
        QCOMPARE(desktopEvents,
                 QStringList({QStringLiteral("alle||Programmstart"), QStringLiteral("alle||Programmende")}));
    }

    void desktopBesideTheServiceOnlyShowsItsFigures()
    {
        ServiceBeside beside;
        QVERIFY(beside.start());

        MessageBoxRecorder boxes;
        MainWindow window;
        window.show();
        QVERIFY(window.startUp());
        QVERIFY(window.isViewing());
        QVERIFY(!window.device(0));
        QVERIFY(window.windowTitle().endsWith(QStringLiteral(" – nur Ansicht")));
        QVERIFY(control<QLabel>(&window, "lblNurAnsicht")->text().contains(QStringLiteral("tallerod zählt")));
        QCOMPARE(beside.terminals.west.acceptedInputConnections(), 1);

        beside.terminals.playScript();
        auto* table = control<QTableWidget>(&window, "tblDienst");
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rowTotals(table, 0), expectedTotals[0], 10000);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("West"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("online"));
        QCOMPARE(rowTotals(table, 1), expectedTotals[1]);
        QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("Tagessumme 1"));
        // At its own size, every day total in full.
        QVERIFY(everyCellShownInFull(table));
        QTRY_COMPARE(control<QLineEdit>(&window, "txtEtage_0")->text(), QStringLiteral("1"));
        // Counted once: by the service alone.
        QCOMPARE(hourRows(beside.dir).filter(QStringLiteral("West|OUT1|")).join(QString()).section(QLatin1Char('|'), 4),
                 QStringLiteral("2"));

        control<QAction>(&window, "mnuoffline")->trigger();
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY(boxes.texts().first().contains(QStringLiteral("Zähldienst zählt gerade")));
        QVERIFY(!window.findChild<OfflineWindow*>());
        QCOMPARE(beside.terminals.west.acceptedInputConnections(), 1);
        QVERIFY(beside.terminals.west.inputConnected());

        window.close();
        // Closing a viewer logs no Programmende. This is read before terminate(), since the
        // service's own end adds that event.
        QCOMPARE(events(beside.dir), QStringList({QStringLiteral("alle||Programmstart")}));
        QCOMPARE(beside.service.terminate(), 0);
    }

    // A silent service is never shown as counting; once it is gone for good, the station offers
    // to count itself.
    void aViewerSaysWhenTheServiceStopsAndCanTakeOver()
    {
        ServiceBeside beside;
        QVERIFY(beside.start());
        MainWindow window;
        window.show();
        QVERIFY(window.startUp());
        auto* table = control<QTableWidget>(&window, "tblDienst");
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, 10000);
        QTRY_COMPARE(table->item(0, 2)->text(), QStringLiteral("online"));
        auto* alarm = control<QLabel>(&window, "lblDienstAlarm");
        auto* countHere = control<QPushButton>(&window, "btnHierZaehlen");
        QVERIFY(!alarm->isVisible());

        // Hung: it holds the counter lock but answers nothing.
        ::kill(pid_t(beside.service.process.processId()), SIGSTOP);
        // A process halted by SIGSTOP stays alive and keeps its locks and sockets, so only the
        // missing answers can give it away.
        QTRY_VERIFY_WITH_TIMEOUT(alarm->isVisible(), 10000);
        QCOMPARE(alarm->text(), QStringLiteral("Der Zähldienst antwortet nicht – es wird nicht gezählt!"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("unbekannt"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("unbekannt"));
        // Taking over is not offered yet: the halted service still holds the counter lock and
        // counts on after SIGCONT, which would make two counters.
        QVERIFY(!countHere->isVisible());
        ::kill(pid_t(beside.service.process.processId()), SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(!alarm->isVisible(), 10000);
        QTRY_COMPARE(table->item(0, 2)->text(), QStringLiteral("online"));

        QCOMPARE(beside.service.terminate(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(alarm->isVisible() && countHere->isVisible(), 10000);
        countHere->click();
        // These checks run right after click() without the event loop, so the takeover must be
        // complete when the click returns. The view label must be deleted by then, not merely
        // hidden, while the alarm label must live on, as its pointer is used again.
        QVERIFY(!window.isViewing());
        QVERIFY(!window.findChild<QLabel*>(QStringLiteral("lblNurAnsicht")));
        QVERIFY(!alarm->isVisible());
        QVERIFY(!window.windowTitle().endsWith(QStringLiteral(" – nur Ansicht")));
        beside.terminals.waitForCounter();
        beside.terminals.west.passage(0, 1);
        QTRY_COMPARE_WITH_TIMEOUT(window.station().link(0)->dayTotal(1), 1, 10000);
        window.close();
    }

    // The viewer tells when the service stops answering and when it answers again; the service
    // itself tells its stop.
    void aViewerTellsWhenTheServiceStopsAnswering()
    {
        AlertReceivers receivers;
        QVERIFY(receivers.start({}));
        // The receivers run first because their URL goes into the settings. Viewer and service
        // read the same section and so report to the same webhook. 0,05 minutes are 3 seconds,
        // well inside the 20-second waits.
        ServiceBeside beside("[Benachrichtigung]\r\nFiliale=Nord\r\nWebhookUrl=" + receivers.webhookUrl().toUtf8() +
                             "\r\nOfflineMinuten=0,05\r\nRuheMinuten=0,05\r\nFreierSpeicherMB=0\r\n");
        QVERIFY(beside.start());
        MainWindow window;
        window.show();
        QVERIFY(window.startUp());
        QVERIFY(window.isViewing());
        const auto told = [&receivers] {
            QStringList result;
            for (const AlertReceivers::Hook& hook : receivers.hooks())
                result << hook.body.value(QStringLiteral("art")).toString() + QStringLiteral(": ") +
                              hook.body.value(QStringLiteral("titel")).toString();
            return result;
        };
        const QString silent = QStringLiteral("Der Zähldienst antwortet nicht – es wird nicht gezählt");

        ::kill(pid_t(beside.service.process.processId()), SIGSTOP);
        // The halted service cannot send anything, so this alert is the viewer's. Comparing the
        // whole list also rules out a second one.
        QTRY_COMPARE_WITH_TIMEOUT(told(), QStringList{QStringLiteral("gestoert: ") + silent}, 20000);
        ::kill(pid_t(beside.service.process.processId()), SIGCONT);
        QTRY_COMPARE_WITH_TIMEOUT(told().size(), 2, 20000);
        QCOMPARE(told().last(), QStringLiteral("wieder_in_ordnung: ") + silent);

        QCOMPARE(beside.service.terminate(), 0);
        // Two processes report now: the service its own end, the viewer the silence. Their order
        // is open, hence the set; waiting for four entries first makes index 3 valid.
        QTRY_COMPARE_WITH_TIMEOUT(told().size(), 4, 20000);
        QCOMPARE(
            (QSet<QString>{told()[2], told()[3]}),
            (QSet<QString>{QStringLiteral("gestoert: ") + silent,
                           QStringLiteral("gestoert: Die Zählung wurde beendet (tallerod) – es wird nicht gezählt")}));
        window.close();
    }

    void serviceDoesNotStartWhileTheDesktopCounts()
    {
        TempProgramDir dir;
        // With Anzahl=0 the desktop has no terminals, yet it is the counter and answers the API
        // itself, at an address the other tests here do not use.
        dir.write(QStringLiteral("einstellung.ini"),
                  "[Verbindung]\r\nAnzahl=0\r\n[Dienst]\r\nAdresse=127.0.12.121\r\n");
        MainWindow window;
        QVERIFY(window.startUp());
        QVERIFY(!window.isViewing());
        QCOMPARE(httpGet(QStringLiteral("http://127.0.12.121:8470/api/terminals")).status, 200);
        ServiceProcess service(dir.path());
        // Exit code 3 is the refusal to count beside another program. The message names the
        // holder, which is this test's executable because the window runs inside it.
        QCOMPARE(service.run(), 3);
        QVERIFY(service.standardError().contains(
            QStringLiteral("zählt bereits ein anderes Programm (tst_CountingService")));
        window.close();
    }
};

QTEST_MAIN(TestCountingService)
#include "tst_CountingService.moc"
