/*
 * Checks how a terminal window and its link connect, disconnect, notice a lost terminal and come
 * back. Most tests run a harness with a simulated terminal; three build settings, link and window
 * by hand because they need a bad address or one where nothing listens at first. State is read
 * from the button caption, the address field's colour, the labels and the link itself. Recovery
 * hangs on the tmrRefresh tick, which the tests shorten to milliseconds after the window has
 * started, and on ping results, which a scripted pinger can dictate.
 */
#include "core/counting/PhasedTimer.h"
#include "tests/station/TerminalWindowHarness.h"
#include "tests/support/UiTestSupport.h"

#include "ui/Twips.h"

#include <QPlainTextEdit>
#include <QSignalSpy>

namespace {
const QString address = QStringLiteral("127.0.3.1");
// Background of the address field while the terminal is reachable; white stands for not connected
// and red for a lost terminal.
const QColor green(0, 128, 0);
const QColor red(255, 0, 0);
} // namespace

class TestFormDeviceLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectShowsEveryLabelOnlineAndWritesTheAddress()
    {
        TerminalWindowHarness harness(address);
        // Two units make the first two labels visible and leave the third hidden, yet all four
        // labels must carry the state text, hidden ones included.
        harness.configure([](TerminalSettings& naming) { naming.units = 2; });
        harness.start();
        QCOMPARE(harness.caption(), QStringLiteral("Trennen..."));
        QCOMPARE(harness.addressColour(), green);
        for (int k = 0; k < 4; ++k)
            QVERIFY2(harness.label(k).endsWith(QStringLiteral("ONLINE")), qPrintable(harness.label(k)));
        QVERIFY(control<QLabel>(harness.device.get(), "lblStatus_1")->isVisible());
        QVERIFY(!control<QLabel>(harness.device.get(), "lblStatus_2")->isVisible());
        // The button sits below the visible labels: two label heights plus 1850 twips, converted
        // to pixels in one step so that rounding matches the window's own calculation.
        QCOMPARE(control<QPushButton>(harness.device.get(), "btnOptions")->y(),
                 twipsToPixels(2 * TerminalWindow::statusLabelHeightTwips + 1850));
        QCOMPARE(ReadINI(settingsFile(), QStringLiteral("Verbindung"), QStringLiteral("Adresse0"), QString()), address);
        QVERIFY(harness.terminal.secondConnected());
    }

    void pressingConnectOnAConnectedWindowDisconnectsWithoutWriting()
    {
        TerminalWindowHarness harness(address);
        harness.start();
        // Plants a marker in place of the stored address. If disconnecting saved the address
        // field, the marker would be overwritten.
        WriteINI(settingsFile(), QStringLiteral("Verbindung"), QStringLiteral("Adresse0"), QStringLiteral("x"));
        QTest::mouseClick(control<QPushButton>(harness.device.get(), "btnConnect"), Qt::LeftButton);
        QCOMPARE(harness.caption(), QStringLiteral("Verbinde..."));
        QCOMPARE(harness.addressColour(), QColor(255, 255, 255));
        QVERIFY(harness.label(0).endsWith(QStringLiteral("OFFLINE")));
        QCOMPARE(ReadINI(settingsFile(), QStringLiteral("Verbindung"), QStringLiteral("Adresse0"), QString()),
                 QStringLiteral("x"));
        // The terminal notices the closed socket only through the event loop, hence the wait. The
        // polling timer must be stopped as well.
        QTRY_VERIFY(!harness.terminal.inputConnected());
        QVERIFY(!harness.timer(QStringLiteral("tmrZaehler"))->isActive());
    }

    void typingIntoTheAddressDisconnects()
    {
        TerminalWindowHarness harness(address);
        harness.start();
        // A single keystroke is enough to disconnect; the button is not touched. The labels go to
        // OFFLINE in red.
        QTest::keyClick(control<QLineEdit>(harness.device.get(), "txtIP"), Qt::Key_9);
        QCOMPARE(harness.caption(), QStringLiteral("Verbinde..."));
        for (int k = 0; k < 4; ++k)
            QVERIFY(harness.label(k).endsWith(QStringLiteral("OFFLINE")));
        QCOMPARE(harness.labelColour(0), red);
    }

    void badAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The two rows reach different checks: 127.0.0 has only two dots and fails on the dot
        // count, while a.b.c.d has its three dots and fails as an address, with another message.
        QTest::newRow("no three dots") << "127.0.0"
                                       << "Fehlerhafte IP Adresse !";
        QTest::newRow("no address") << "a.b.c.d"
                                    << "Fehlerhafte Adresse !";
    }
    void badAddressesAreRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        StationFixture station;
        MessageBoxRecorder boxes;
        StationSettings settings(settingsFile());
        // Locals are destroyed in reverse order, so the window goes before the link and the link
        // before the settings it was built on. Keep this order when adding objects.
        TerminalLink link(0, settings);
        TerminalWindow device(link);
        device.initializeTerminal();
        auto* txtIP = device.findChild<QLineEdit*>(QStringLiteral("txtIP"));
        // Set after initializeTerminal(), so the click works on this text and not on an address
        // filled in from the settings.
        txtIP->setText(text);
        QTest::mouseClick(device.findChild<QPushButton*>(QStringLiteral("btnConnect")), Qt::LeftButton);
        // Only the latest message matters. The caption must still offer to connect, since a
        // refused address starts no connection.
        QCOMPARE(boxes.texts().last(), message);
        QCOMPARE(device.findChild<QPushButton*>(QStringLiteral("btnConnect"))->text(), QStringLiteral("Verbinde..."));
    }

    void addressWithoutDotsPromptsForOne()
    {
        StationFixture station;
        StationSettings settings(settingsFile());
        // A text without dots counts as no address yet: the window asks for one in its status
        // field and the link is not brought online.
        settings.setTerminalAddress(0, QStringLiteral("Haupteingang"));
        TerminalLink link(0, settings);
        TerminalWindow device(link);
        device.initializeTerminal();
        QCOMPARE(device.findChild<QPlainTextEdit*>(QStringLiteral("txtStatus"))->toPlainText(),
                 QStringLiteral("Bitte Terminal IP Adresse eingeben"));
        QVERIFY(!link.isOnline());
    }

    void terminalWhereNothingListensIsNeverShownOnline()
    {
        const QString silentAddress = QStringLiteral("127.0.5.9");
        StationFixture station;
        StationSettings settings(settingsFile());
        settings.setTerminalAddress(0, silentAddress);
        TerminalLink link(0, settings);
        link.setPinger(new ScriptedPinger);
        TerminalWindow device(link);
        QList<TerminalLink::State> states;
        // Connected before initializeTerminal() so that state changes during start-up are recorded
        // too.
        connect(&link, &TerminalLink::stateChanged, this, [&](TerminalLink::State state) { states << state; });
        device.initializeTerminal();
        QTRY_COMPARE(link.state(), TerminalLink::State::Offline);
        // Looks at the whole recorded history, so even a brief Online between two other states
        // fails the test.
        QVERIFY(!states.contains(TerminalLink::State::Online));
        auto* txtIP = device.findChild<QLineEdit*>(QStringLiteral("txtIP"));
        QCOMPARE(txtIP->palette().color(QPalette::Base), QColor(255, 255, 255));
        for (int k = 0; k < 4; ++k) {
            const auto* label = device.findChild<QLabel*>(QStringLiteral("lblStatus_%1").arg(k));
            QVERIFY2(label->text().endsWith(QStringLiteral("OFFLINE")), qPrintable(label->text()));
        }

        // The terminal comes up later: the refresh tick tries again and the link goes online.
        SimulatedTerminal terminal{QHostAddress(silentAddress)};
        QVERIFY(terminal.listen());
        // Shortens the refresh interval to 30 ms; the next tick finds the terminal listening and
        // connects without any user action.
        link.findChild<PhasedTimer*>(QStringLiteral("tmrRefresh"))->startEvery(30);
        QTRY_COMPARE(link.state(), TerminalLink::State::Online);
        QCOMPARE(txtIP->palette().color(QPalette::Base), QColor(0, 128, 0));
    }

    void lostTerminalIsMarkedOnceAndReconnectedWhenItAnswers_data()
    {
        // Monitoring decides where the loss is recorded: as an event when it is on, as a line in
        // error.log when it is off. Each row also checks that the loss is recorded once.
        QTest::addColumn<bool>("sabotage");
        QTest::newRow("event") << true;
        QTest::newRow("error log") << false;
    }
    void lostTerminalIsMarkedOnceAndReconnectedWhenItAnswers()
    {
        QFETCH(bool, sabotage);
        // The test keeps the pointer after handing the pinger to start(), so it can change the
        // result of later pings and read how many were requested.
        auto* pinger = new ScriptedPinger;
        TerminalWindowHarness harness(address);
        harness.settings.setSabotage(sabotage, 20);
        harness.start(pinger);
        harness.link->findChild<PhasedTimer*>(QStringLiteral("tmrRefresh"))->startEvery(30);
        // Any ping from here on reports failure; setting the status back to 0 further down makes
        // the terminal answer again.
        pinger->status = 11010;
        QTRY_COMPARE(harness.addressColour(), red);
        // Lets at least three more failing ticks pass. If the count is 2 here, the test goes on at
        // 5; marking the loss on each tick would then show as several records.
        const int failedTicks = pinger->requests;
        QTRY_VERIFY(pinger->requests >= failedTicks + 3);
        for (int k = 0; k < 4; ++k)
            QVERIFY(harness.label(k).endsWith(QStringLiteral("OFFLINE")));
        // The caption still offers to disconnect, because the user has not ended the connection
        // and the link goes on trying.
        QCOMPARE(harness.caption(), QStringLiteral("Trennen..."));
        if (sabotage) {
            // The event list must hold exactly this entry; its middle field is empty because no
            // single input is concerned.
            QCOMPARE(harness.station.events(), QStringList{address + QStringLiteral("||IP Verbindung getrennt")});
        } else {
            QCOMPARE(harness.station.events(), QStringList());
            // The single line is compared by its ending, which names the address; what precedes
            // that text is left open.
            const QStringList lines = textLines(harness.station.dir().read(QStringLiteral("error.log")));
            QCOMPARE(lines.size(), 1);
            QVERIFY(lines[0].endsWith(QStringLiteral("K: IP Adresse ") + address + QStringLiteral(" nicht verfügbar")));
        }

        // Read before the ping recovers, so a higher number later proves that a new connection was
        // made and the old one was not merely shown green again.
        const int connections = harness.terminal.acceptedInputConnections();
        pinger->status = 0;
        QTRY_COMPARE(harness.addressColour(), green);
        QTRY_VERIFY(harness.label(0).endsWith(QStringLiteral("ONLINE")));
        QTRY_VERIFY(harness.terminal.acceptedInputConnections() > connections);
        QTRY_VERIFY(harness.link->isOnline());
    }

    void droppedConnectionIsRestoredWhenThePingAnswers()
    {
        auto* pinger = new ScriptedPinger;
        TerminalWindowHarness harness(address);
        harness.start(pinger);
        const int connections = harness.terminal.acceptedInputConnections();
        harness.terminal.dropConnections();
        // The loss has to be seen before the refresh is sped up. Otherwise the final isOnline()
        // could be satisfied by the state from before the drop.
        QTRY_VERIFY(!harness.link->isOnline());
        harness.link->findChild<PhasedTimer*>(QStringLiteral("tmrRefresh"))->startEvery(30);
        QTRY_VERIFY(harness.terminal.acceptedInputConnections() > connections);
        QTRY_VERIFY(harness.link->isOnline());
    }

    void realEchoFromLoopbackKeepsTheWindowGreen()
    {
        TerminalWindowHarness harness(address);
        harness.start();
        // No pinger was passed to start(), so this is the link's own one, found as a child object.
        // It sends real echo requests to the loopback address.
        auto* pinger = harness.link->findChild<Pinger*>();
        QSignalSpy answers(pinger, &Pinger::finished);
        harness.link->findChild<PhasedTimer*>(QStringLiteral("tmrRefresh"))->startEvery(50);
        // Two answers show that the refresh keeps pinging after the first success and that a good
        // answer leaves colour and connection alone.
        QTRY_VERIFY(answers.count() >= 2);
        QCOMPARE(answers.first().at(0).toInt(), 0);
        QCOMPARE(harness.addressColour(), green);
        QVERIFY(harness.link->isOnline());
    }

    // Asking for a synchronisation does not stop polling: only the terminal's own run does.
    void synchronisationPausesPollingOnlyWhileItsRunRuns()
    {
        TerminalWindowHarness harness(address);
        harness.start();
        QSignalSpy requested(harness.link.get(), &TerminalLink::synchronizationWanted);
        QTimer* synchronize = harness.timer(QStringLiteral("tmrSynchronize"));
        // Stops the timer on the first request. With a 20 ms interval it could otherwise fire
        // again before the count is compared with 1.
        connect(harness.link.get(), &TerminalLink::synchronizationWanted, synchronize, &QTimer::stop);
        synchronize->start(20);
        QTRY_COMPARE(requested.count(), 1);
        QCOMPARE(requested.first().at(0).toString(), address);
        QVERIFY(harness.timer(QStringLiteral("tmrZaehler"))->isActive());
        // The run itself is imitated by calling pausePolling() and resumePolling(), which must
        // stop and restart the polling timer.
        harness.link->pausePolling();
        QVERIFY(!harness.timer(QStringLiteral("tmrZaehler"))->isActive());
        harness.link->resumePolling();
        QVERIFY(harness.timer(QStringLiteral("tmrZaehler"))->isActive());
    }

    void optionsButtonDisconnectsAndAsksForTheDialog()
    {
        TerminalWindowHarness harness(address);
        harness.start();
        QSignalSpy requested(harness.device.get(), &TerminalWindow::optionsRequested);
        QTest::mouseClick(control<QPushButton>(harness.device.get(), "btnOptions"), Qt::LeftButton);
        // The window only emits the request for the dialog; the caption shows that the connection
        // was ended by the same click.
        QCOMPARE(requested.count(), 1);
        QCOMPARE(harness.caption(), QStringLiteral("Verbinde..."));
    }
};

QTEST_MAIN(TestFormDeviceLink)
#include "tst_TerminalWindowLink.moc"
