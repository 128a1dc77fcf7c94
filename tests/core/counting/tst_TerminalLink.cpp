/*
 * Drives a TerminalLink against a simulated terminal on loopback and checks what it books, shows
 * and signals. A LinkFixture brings the link online; the tests then change the terminal's input
 * byte, and the link's own polling carries each change through passage detection to the database
 * and the day totals. The reset time and the sabotage time are crossed by moving the shared Clock
 * instead of waiting. Where a test expects no rows, it first waits until stationWriter() has
 * written, because an early look would find none in any case.
 */
#include "core/counting/PhasedTimer.h"
#include "core/counting/TerminalLink.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "tests/support/TerminalFixture.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A link of terminal 0 with no window, against a simulated terminal on a loopback address.
struct LinkFixture {
    // The station member has no entry here but is built first, as the member order demands, so it
    // already exists when settingsFile() is asked for the path.
    explicit LinkFixture(const QString& address) : terminal(QHostAddress(address)), settings(settingsFile())
    {
        settings.setTerminalAddress(0, address);
    }

    // The terminal has to listen before the link starts, otherwise the first connection is refused
    // and the link goes Offline. Tests that need other settings change them before this call,
    // since the link is built from the settings here.
    void start()
    {
        QVERIFY(terminal.listen());
        link = std::make_unique<TerminalLink>(0, settings);
        QCOMPARE(link->start(), TerminalLink::AddressCheck::Accepted);
        QTRY_COMPARE(link->state(), TerminalLink::State::Online);
    }

    // Sets the input byte and waits until the link has polled it at least twice.
    void setInputs(quint8 bits)
    {
        terminal.setInputByte(bits);
        // Counted after the new byte is in place, so the polls waited for are ones that can see
        // it. With 10 polls so far, the wait ends at 12.
        const int polls = terminal.received().count('T');
        QTRY_VERIFY(terminal.received().count('T') >= polls + 2);
    }

    // Members are destroyed in reverse order: the link goes first, while the settings, the
    // terminal and the station it works with still exist.
    StationFixture station;
    SimulatedTerminal terminal;
    StationSettings settings;
    std::unique_ptr<TerminalLink> link;
};

// Moves the clock forward from its present reading, so calls add up: three calls of 300 ms make
// 900 ms. No real time is spent.
void passTime(int ms)
{
    Clock::setOffsetTo(Clock::now().addMSecs(ms));
}

} // namespace

class TestTerminalLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pairedPassagesAreBookedWithTheirDayTotals()
    {
        LinkFixture fixture(QStringLiteral("127.0.9.1"));
        fixture.start();
        QSignalSpy changed(fixture.link.get(), &TerminalLink::inputChanged);
        // Input 0 rises first and input 1 second. The passage belongs to the input that completes
        // the pair, so OUT1 gets the count and IN1 stays at 0.
        fixture.setInputs(0x01);
        fixture.setInputs(0x03);
        QTRY_COMPARE(fixture.station.count(QStringLiteral("OUT1")), 1);
        QCOMPARE(fixture.station.count(QStringLiteral("IN1")), 0);
        QTRY_COMPARE(fixture.link->dayTotal(1), 1);
        QCOMPARE(fixture.link->inputStatus(1), TerminalLink::InputStatus::Online);
        QVERIFY(changed.contains(QVariantList{1}));
        QVERIFY(fixture.link->lastAnswer().isValid());
    }

    // Counts another program adds to today show in the day totals at the next refresh, beside the
    // passages the link counts meanwhile, each once.
    void countsOfAnotherProgramJoinTheDayTotals()
    {
        LinkFixture fixture(QStringLiteral("127.0.9.7"));
        fixture.start();
        // One passage booked on input 1. The final 0x00 lets both inputs fall; without it the next
        // 0x01 would bring no rising edge and nothing would be counted.
        const auto passOut = [&fixture] {
            fixture.setInputs(0x01);
            fixture.setInputs(0x03);
            fixture.setInputs(0x00);
        };
        passOut();
        QTRY_COMPARE(fixture.link->dayTotal(1), 1);
        // Writes a copy of the OUT1 row with the count 5 straight into the table, past the link,
        // which can learn of it only by reading the database again.
        QVERIFY(QSqlQuery(fixture.station.db())
                    .exec(QStringLiteral("INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) "
                                         "SELECT IP,Eingang,Datum,Stunde,5 FROM tblstatistik WHERE Eingang='OUT1'")));
        passOut();
        // 1 counted before, 5 from the other program and 1 counted since make 7. The long timeout
        // leaves room for the refresh to come round; the next passage then makes 8, in the link
        // and in the table.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.link->dayTotal(1), 7, 3 * TerminalLink::refreshIntervalMs);
        passOut();
        QTRY_COMPARE(fixture.link->dayTotal(1), 8);
        QCOMPARE(fixture.station.count(QStringLiteral("OUT1")), 8);
    }

    void partnerAfterTheResetTimeIsNotPaired()
    {
        LinkFixture fixture(QStringLiteral("127.0.9.2"));
        fixture.start();
        fixture.setInputs(0x01);
        // Goes 100 ms past the reset time while input 0 is still up, so the rise of input 1 finds
        // no partner waiting and nothing is booked.
        passTime(PassageDetector::resetIntervalMs + 100);
        fixture.setInputs(0x03);
        QVERIFY(stationWriter()->waitUntilWritten(5000));
        QCOMPARE(fixture.station.rows(QStringLiteral("tblstatistik")), 0);
    }

    void haltInTheFirstBeam_data()
    {
        QTest::addColumn<QString>("hold");
        QTest::addColumn<int>("counted");
        // The default row leaves the key out of the settings file, which has to behave like
        // PaarungHalten=0.
        QTest::newRow("default") << QString() << 0;
        QTest::newRow("PaarungHalten=0") << QStringLiteral("0") << 0;
        QTest::newRow("PaarungHalten=1") << QStringLiteral("1") << 1;
    }

    // Someone stops in the first beam for 900 ms, then walks through the second.
    void haltInTheFirstBeam()
    {
        QFETCH(QString, hold);
        QFETCH(int, counted);
        const QString address = QStringLiteral("127.0.9.6");
        LinkFixture fixture(address);
        if (!hold.isEmpty()) {
            QVERIFY(WriteINI(settingsFile(), QStringLiteral("Verbindung"), QStringLiteral("PaarungHalten"), hold));
            // load() makes the settings take in the key just written. The address is then set once
            // more, and both are in place before start() builds the link.
            fixture.settings.load();
            fixture.settings.setTerminalAddress(0, address);
        }
        fixture.start();
        fixture.setInputs(0x02);
        // Each step stays under the 500 ms after which a waiting rise expires, but the sum of 900
        // ms is beyond it. Polling after each step shows the link that the beam is still broken,
        // which is what keeps the pair open when PaarungHalten is 1.
        for (int step = 0; step < 3; ++step) {
            passTime(300);
            fixture.setInputs(0x02);
        }
        // Input 0 rises while input 1 is still up and completes the pair, so a counted passage
        // shows in the total of input 0.
        fixture.setInputs(0x03);
        fixture.setInputs(0x01);
        fixture.setInputs(0x00);
        QVERIFY(stationWriter()->waitUntilWritten(5000));
        QCOMPARE(fixture.station.rows(QStringLiteral("tblstatistik")), counted);
        QTRY_COMPARE(fixture.link->dayTotal(0), counted);
    }

    void sabotageStartsAfterItsTimeOnTheClock()
    {
        LinkFixture fixture(QStringLiteral("127.0.9.3"));
        // Sabotage is to be reported once an input has been held for 5 seconds.
        fixture.settings.setSabotage(true, 5);
        fixture.start();
        QSignalSpy started(fixture.link.get(), &TerminalLink::sabotageStarted);
        QSignalSpy stopped(fixture.link.get(), &TerminalLink::sabotageStopped);
        fixture.setInputs(0x02);
        // 4 s on the clock are still below the limit; the 1.5 s added later make 5.5 s and cross
        // it. The setInputs() calls in between keep the byte as it is and only make the link poll
        // at the new time.
        passTime(4000);
        fixture.setInputs(0x02);
        QCOMPARE(started.size(), 0);
        passTime(1500);
        fixture.setInputs(0x02);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().first().toInt(), 1);
        QVERIFY(fixture.link->sabotageRunning(1));
        fixture.setInputs(0x00);
        QCOMPARE(stopped.size(), 1);
        QVERIFY(stationWriter()->waitUntilWritten(5000));
        // One start and one stop leave two events.
        QCOMPARE(fixture.station.events().size(), 2);
    }

    void refusedConnectionIsOfflineAndRetriedOnTheRefreshTick()
    {
        LinkFixture fixture(QStringLiteral("127.0.9.4"));
        // Built by hand because the fixture's start() would make the terminal listen, and here the
        // first attempt must be refused. The state handler is connected before the start so that
        // Connecting is recorded too.
        fixture.link = std::make_unique<TerminalLink>(0, fixture.settings);
        QList<TerminalLink::State> states;
        connect(fixture.link.get(), &TerminalLink::stateChanged, this,
                [&](TerminalLink::State state) { states << state; });
        fixture.link->start();
        QTRY_COMPARE(fixture.link->state(), TerminalLink::State::Offline);
        QCOMPARE(states, (QList<TerminalLink::State>{TerminalLink::State::Connecting, TerminalLink::State::Offline}));
        QCOMPARE(fixture.link->inputStatus(0), TerminalLink::InputStatus::Offline);
        QVERIFY(fixture.link->wantsConnection());

        QVERIFY(fixture.terminal.listen());
        // Shortens the refresh period to 20 ms so that the retry comes at once. The link is not
        // started again, so going Online is the work of the refresh tick.
        fixture.link->findChild<PhasedTimer*>(QStringLiteral("tmrRefresh"))->startEvery(20);
        QTRY_COMPARE(fixture.link->state(), TerminalLink::State::Online);
        QCOMPARE(fixture.link->inputStatus(0), TerminalLink::InputStatus::Online);
    }

    void dataOnTheSecondConnectionIsDiscarded()
    {
        LinkFixture fixture(QStringLiteral("127.0.9.6"));
        fixture.start();
        auto* second = fixture.link->findChild<QTcpSocket*>(QStringLiteral("socketIP"));
        QVERIFY(second);
        QSignalSpy arrived(second, &QIODevice::readyRead);
        fixture.terminal.sendOnSecond(QByteArray(256 * 1024, 'x'));
        // Proves that bytes did arrive. Without this the following check for 0 available bytes
        // would hold before anything was sent.
        QTRY_VERIFY(!arrived.isEmpty());
        QTRY_COMPARE(second->bytesAvailable(), qint64(0));
        QCOMPARE(fixture.link->state(), TerminalLink::State::Online);
    }

    void lostConnectionGoesOffline()
    {
        LinkFixture fixture(QStringLiteral("127.0.9.5"));
        fixture.start();
        fixture.terminal.dropConnections();
        QTRY_COMPARE(fixture.link->state(), TerminalLink::State::Offline);
        QCOMPARE(fixture.link->inputStatus(3), TerminalLink::InputStatus::Offline);
    }

    // The terminals' timed synchronisations take their turns over the interval instead of all
    // coming at the same moment.
    void synchronisationsAreSpreadOverTheInterval()
    {
        StationFixture station;
        const QString ini = settingsFile();
        WriteINI(ini, QStringLiteral("Verbindung"), QStringLiteral("Anzahl"), QStringLiteral("4"));
        for (int i = 0; i < 4; ++i) {
            WriteINI(ini, QStringLiteral("Verbindung"), QStringLiteral("Adresse%1").arg(i),
                     QStringLiteral("127.0.9.%1").arg(21 + i));
        }
        WriteINI(ini, QStringLiteral("Synchronisation"), QStringLiteral("Intervall"), QStringLiteral("20"));
        // Read only after the number of terminals, the addresses and the interval are in the file,
        // because the first turns depend on them.
        StationSettings settings(ini);
        std::vector<std::unique_ptr<TerminalLink>> links;
        QList<int> firstTurns;
        for (int i = 0; i < 4; ++i) {
            links.push_back(std::make_unique<TerminalLink>(i, settings));
            QCOMPARE(links.back()->start(), TerminalLink::AddressCheck::Accepted);
            firstTurns << links.back()->findChild<QTimer*>(QStringLiteral("tmrSynchronize"))->interval();
        }
        // Terminal i has its first turn after (i + 1) * 20 / 4 minutes, so the last one comes
        // after a whole interval. No terminal needs to answer for this: the timer is set once
        // start() has accepted the address.
        QCOMPARE(firstTurns, QList<int>({5 * 60000, 10 * 60000, 15 * 60000, 20 * 60000}));

        // After its first turn every terminal keeps the whole interval.
        QSignalSpy wanted(links[0].get(), &TerminalLink::synchronizationWanted);
        QTimer* first = links[0]->findChild<QTimer*>(QStringLiteral("tmrSynchronize"));
        // Overwrites the 5 minutes with 10 ms. The 20 minutes found after the signal can therefore
        // only have been set by the link itself when the timer fired.
        first->start(10);
        QVERIFY(wanted.wait());
        QCOMPARE(first->interval(), 20 * 60000);
    }
};

QTEST_GUILESS_MAIN(TestTerminalLink)
#include "tst_TerminalLink.moc"
