/*
 * Checks simulated people walking through a door with two light beams: when each beam is covered,
 * who really crossed, and what a terminal reports. The first tests compare with times worked out
 * by hand, and a generated hour is checked against statistical bounds. The last two play a door on
 * a simulated terminal in real time and poll it over TCP. In the tests that build a door by hand,
 * people are added in order of arrival and finish() is called before results are read.
 */
#include "core/counting/PassageDetector.h"
#include "tests/support/PollClient.h"
#include "tools/terminal-sim/DoorPlayer.h"
#include "tools/terminal-sim/DoorTraffic.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QtTest>

#include <array>
#include <map>
#include <memory>
#include <set>

namespace {

// This program's terminals live on 127.0.9.80 to 127.0.9.99.
QHostAddress address(int host)
{
    return QHostAddress(QStringLiteral("127.0.9.%1").arg(host));
}

using Behaviour = DoorTraffic::Behaviour;
using Interval = BeamTimeline::Interval;

// Speed is in metres per second, depth and haltAt in metres, the times in milliseconds. haltAt
// counts from the first beam the person meets.
DoorTraffic::Walker walker(double arriveMs, bool inward, double speed, double depth,
                           Behaviour behaviour = Behaviour::Alone, double haltAt = 0, double haltMs = 0)
{
    DoorTraffic::Walker w;
    w.arriveMs = arriveMs;
    w.inward = inward;
    w.speed = speed;
    w.depth = depth;
    w.behaviour = behaviour;
    w.haltAt = haltAt;
    w.haltMs = haltMs;
    return w;
}

void compareCovers(const std::vector<Interval>& actual, const std::vector<Interval>& expected)
{
    // The sizes must match before the loop indexes both lists. The times come from divisions of
    // doubles, hence a tolerance instead of equality.
    QCOMPARE(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        QVERIFY2(qAbs(actual[i].startMs - expected[i].startMs) < 1e-6, qPrintable(QString::number(actual[i].startMs)));
        QVERIFY2(qAbs(actual[i].endMs - expected[i].endMs) < 1e-6, qPrintable(QString::number(actual[i].endMs)));
    }
}

// People one at a time, at least 1.2 s apart and slow enough for the beams 0.2 m apart to rise
// in different 50 ms polls; directions mixed.
DoorTraffic separatedPeople(int count)
{
    DoorTraffic door(0.2);
    double at = 300;
    for (int i = 0; i < count; ++i) {
        // Speeds run from 1.0 to 1.5 m/s. Even at 1.5 the beams 0.2 m apart rise 133 ms after one
        // another, well over one 50 ms poll.
        const double speed = 1.0 + 0.1 * (i % 6);
        // Persons 1, 4 and 7 go out, so a count of 8 gives five in and three out.
        door.add(walker(at, i % 3 != 1, speed, 0.22 + 0.02 * (i % 5)));
        // Arrivals are 1200 to 1500 ms apart. The slowest and deepest body possible here needs
        // (0.2 + 0.3) m at 1.0 m/s = 500 ms for both beams, so the door is free for at least 700
        // ms between people.
        at += 1200 + 100 * (i % 4);
    }
    door.finish();
    return door;
}

} // namespace

class TestDoorTraffic : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Coming in meets the outer beam (input 1) first, going out the inner one (input 0).
    void onePersonEachWay()
    {
        DoorTraffic door(0.12);
        door.add(walker(1000, true, 1.2, 0.3));
        door.add(walker(5000, false, 1.5, 0.3));
        door.finish();
        // In: outer from 1000 for 0.3 m at 1.2 m/s = 250 ms; inner 0.12 m later = 100 ms.
        compareCovers(door.timeline().covers(BeamTimeline::Outer), {{1000, 1250}, {5080, 5280}});
        // The second person goes out at 1.5 m/s: 0.3 m takes 200 ms on the inner beam, and the
        // outer one follows 0.12 m = 80 ms later, from 5080 to 5280.
        compareCovers(door.timeline().covers(BeamTimeline::Inner), {{1100, 1350}, {5000, 5200}});

        // Bit 0 is the inner beam and bit 1 the outer one. The last moment shows that the end of a
        // cover is exclusive: at 5280 the outer beam already reads free.
        const std::vector<std::pair<double, quint8>> moments = {{999, 0x00},  {1050, 0x02}, {1150, 0x03},
                                                                {1300, 0x01}, {1360, 0x00}, {5050, 0x01},
                                                                {5100, 0x03}, {5250, 0x02}, {5280, 0x00}};
        for (const auto& [at, bits] : moments) {
            QCOMPARE(door.timeline().inputBits(at, 0), bits);
            // Each door takes two bits, so door 1 sits two places higher: 0x03 becomes 0x0C.
            QCOMPARE(door.timeline().inputBits(at, 1), quint8(bits << 2));
        }

        const auto& truth = door.truth().entries();
        QCOMPARE(truth.size(), size_t(2));
        QVERIFY(truth[0].inward && truth[0].crossed);
        // A passage is dated by the moment the second beam is covered, here 1000 + 100 ms.
        QCOMPARE(truth[0].atMs, 1100.0);
        QVERIFY(!truth[1].inward && truth[1].crossed);
        QCOMPARE(truth[1].atMs, 5080.0);
        QCOMPARE(door.truth().crossedIn(), 1);
        QCOMPARE(door.truth().crossedOut(), 1);

        QBuffer file;
        file.open(QIODevice::WriteOnly);
        door.truth().write(file, QStringLiteral("0/0"), true);
        QCOMPARE(file.data(), QByteArray("door,person,direction,crossed,time_ms,behaviour\n"
                                         "0/0,0,in,1,1100.0,alone\n"
                                         "0/0,1,out,1,5080.0,alone\n"));
    }

    // 5 cm behind a 0.3 m body at 1 m/s: each beam is free for 50 ms between the two.
    void twoCloseBehind()
    {
        DoorTraffic door(0.12);
        door.add(walker(1000, true, 1.0, 0.3));
        door.add(walker(1350, true, 1.0, 0.28, Behaviour::CloseBehind));
        door.finish();
        // The covers must stay two separate intervals. The second body is 0.28 m deep, so it
        // covers the outer beam for 280 ms, from 1350 to 1630.
        compareCovers(door.timeline().covers(BeamTimeline::Outer), {{1000, 1300}, {1350, 1630}});
        compareCovers(door.timeline().covers(BeamTimeline::Inner), {{1120, 1420}, {1470, 1750}});
        QCOMPARE(door.truth().crossedIn(), 2);
        QCOMPARE(door.truth().entries()[1].atMs, 1470.0);
        QCOMPARE(door.truth().entries()[1].behaviour, QStringLiteral("close-behind"));
    }

    // 8 cm into the outer beam, half a second's hesitation, back out: the inner beam never sees it.
    void turnBack()
    {
        DoorTraffic door(0.12);
        door.add(walker(2000, true, 1.0, 0.3, Behaviour::TurnBack, 0.08, 500));
        door.finish();
        // 80 ms in, 500 ms halt and 80 ms back give 2000 + 660.
        compareCovers(door.timeline().covers(BeamTimeline::Outer), {{2000, 2660}});
        QVERIFY(door.timeline().covers(BeamTimeline::Inner).empty());
        const auto& person = door.truth().entries().front();
        QVERIFY(!person.crossed);
        // Without a crossing, the entry carries the time at which the person has left the beam
        // again.
        QCOMPARE(person.atMs, 2660.0);
        QCOMPARE(door.truth().crossedIn() + door.truth().crossedOut(), 0);
        QVERIFY(DoorPlayer::pulses(door, 0).empty());
    }

    // Halting 6 cm past the outer beam for 2 s: the inner beam is reached only afterwards.
    void stopBetweenBeams()
    {
        DoorTraffic door(0.12);
        door.add(walker(1000, false, 1.0, 0.3, Behaviour::Stop, 0.06, 2000));
        door.finish();
        // The body needs 300 ms to pass the inner beam, and the halt adds 2000. The outer beam is
        // reached after 120 ms of walking plus the halt, at 3120, and is free 300 ms later.
        compareCovers(door.timeline().covers(BeamTimeline::Inner), {{1000, 3300}});
        compareCovers(door.timeline().covers(BeamTimeline::Outer), {{3120, 3420}});
        QCOMPARE(door.truth().entries().front().atMs, 3120.0);
        QCOMPARE(door.truth().crossedOut(), 1);
    }

    // The terminal's own pairing sees every edge: one block per passage, on the second beam's input.
    void pulsesOnTheSecondBeam()
    {
        DoorTraffic door(0.12);
        door.add(walker(1000, true, 1.2, 0.3));
        door.add(walker(5000, false, 1.5, 0.3));
        door.finish();
        const auto pulses = DoorPlayer::pulses(door, 1);
        QCOMPARE(pulses.size(), size_t(2));
        // Door 1 owns inputs 2 (inner) and 3 (outer). Coming in ends on the inner beam and so
        // pulses input 2; going out pulses input 3.
        QCOMPARE(pulses[0], std::make_pair(1100.0, 2));
        QCOMPARE(pulses[1], std::make_pair(5080.0, 3));
    }

    void generatedPeopleFollowTheScenario()
    {
        TrafficScenario scenario = TrafficScenario::preset(QStringLiteral("shop"), 30);
        scenario.minutes = 60;
        // The second argument selects the random sequence, so this outcome is repeatable. For a
        // mean of 1800 the standard deviation is about 42, which puts the bounds more than four
        // deviations away.
        const DoorTraffic door = DoorTraffic::generate(scenario, 5);
        const auto& walkers = door.walkers();
        // 1800 expected; a Poisson count stays well within 10 % of it.
        QVERIFY2(walkers.size() > 1620 && walkers.size() < 1980, qPrintable(QString::number(walkers.size())));

        std::map<QString, int> behaviours;
        for (const auto& entry : door.truth().entries()) {
            ++behaviours[entry.behaviour];
            // Turning back is the one behaviour that must not count as a crossing.
            QCOMPARE(entry.crossed, entry.behaviour != QLatin1String("turn-back"));
        }
        // A behaviour that never occurred is inserted with 0 by operator[] and gives a share of 0.
        // The cast avoids integer division.
        const auto share = [&](const char* name) { return double(behaviours[QLatin1String(name)]) / walkers.size(); };
        QVERIFY(qAbs(share("close-behind") - 0.10) < 0.02);
        QVERIFY(qAbs(share("two-abreast") - 0.05) < 0.015);
        QVERIFY(qAbs(share("child") - 0.07) < 0.02);
        QVERIFY(share("stopping") > 0.01 && share("stopping") < 0.04);
        QVERIFY(share("turn-back") > 0.01 && share("turn-back") < 0.04);

        // Someone close behind keeps a gap of under a body length to the back of the one just ahead
        // of them (the person before, or someone beside that person).
        for (size_t i = 1; i < walkers.size(); ++i) {
            if (walkers[i].behaviour != Behaviour::CloseBehind)
                continue;
            bool behindSomeone = false;
            // Looks at up to three people before this one. The min keeps the unsigned index from
            // wrapping: i = 1 starts at 0, i = 10 at 7.
            for (size_t j = i - std::min<size_t>(i, 3); j < i; ++j) {
                const auto& ahead = walkers[j];
                // How far the person ahead has walked since arriving, less their own depth.
                // Arriving 400 ms after someone 0.3 m deep at 1.0 m/s leaves 0.4 - 0.3 = 0.1 m.
                const double gap = (walkers[i].arriveMs - ahead.arriveMs) * ahead.speed / 1000.0 - ahead.depth;
                behindSomeone |= ahead.inward == walkers[i].inward && gap >= 0.02 - 1e-9 && gap < walkers[i].depth;
            }
            QVERIFY2(behindSomeone, qPrintable(QString::number(i)));
        }

        // The same number must reproduce the same people, and another one must give different
        // arrivals.
        const DoorTraffic again = DoorTraffic::generate(scenario, 5);
        QCOMPARE(again.walkers().size(), walkers.size());
        QCOMPARE(again.walkers().back().arriveMs, walkers.back().arriveMs);
        QVERIFY(DoorTraffic::generate(scenario, 6).walkers().front().arriveMs != walkers.front().arriveMs);
    }

    // Polls over TCP see the beams of their moment.
    void pollsSeeTheBeamsOfTheirMoment()
    {
        SimulatedTerminal terminal(address(80));
        QVERIFY(terminal.listen());
        PollClient client;
        QVERIFY(client.connectTo(address(80)));
        // A TCP connect can succeed before the other side has accepted it, so the player waits
        // until the terminal knows its client.
        QTRY_VERIFY(terminal.inputConnected());
        auto door = std::make_shared<DoorTraffic>(0.12);
        door->add(walker(300, true, 0.5, 0.3)); // outer 300-900, inner 540-1140
        door->finish();
        DoorPlayer player(terminal);
        // As door 1 it uses bits 2 and 3, so the outer beam alone reads 0x08 and the inner one
        // alone 0x04.
        player.addDoor(1, door);
        // Polling starts directly afterwards because the checks below compare sample times with
        // door times.
        player.start(0);
        client.startPolling(10);
        QTRY_VERIFY_WITH_TIMEOUT(player.isFinished(), 5000);
        QTest::qWait(300);
        client.stopPolling();
        const auto bitsAt = [&client](qint64 from, qint64 to) {
            std::set<int> seen;
            for (const auto& sample : client.samples) {
                if (sample.atMs >= from && sample.atMs <= to)
                    seen.insert(sample.bits);
            }
            return seen;
        };
        // The beams change at 300, 540, 900 and 1140. The windows keep at least 40 ms away from
        // these moments to leave room for poll delay, and a window without samples fails too,
        // since its set would be empty.
        QCOMPARE(bitsAt(0, 250), std::set<int>{0x00});
        QCOMPARE(bitsAt(350, 500), std::set<int>{0x08});
        QCOMPARE(bitsAt(600, 850), std::set<int>{0x0C});
        QCOMPARE(bitsAt(950, 1100), std::set<int>{0x04});
        QCOMPARE(bitsAt(1200, 1400), std::set<int>{0x00});
    }

    // Cleanly separated people through the station's pairing at 50 ms polls over TCP: exact.
    void separatedPassagesCountExactly()
    {
        SimulatedTerminal terminal(address(81));
        QVERIFY(terminal.listen());
        PollClient client;
        QVERIFY(client.connectTo(address(81)));
        QTRY_VERIFY(terminal.inputConnected());
        auto door = std::make_shared<DoorTraffic>(separatedPeople(8));
        DoorPlayer player(terminal);
        player.addDoor(0, door);

        PassageDetector detector;
        QElapsedTimer clock;
        clock.start();
        // Indexed by input number; door 0 uses the first two.
        std::array<int, 4> counted{};
        // Polled like the station does: every 50 ms, each answer byte one report.
        QTimer poll;
        // A coarse timer may drift by some per cent of its interval; the pairing relies on the two
        // beams rising in different polls.
        poll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&poll, &QTimer::timeout, &client.socket, [&client] { client.send("T"); });
        QObject::connect(&client.socket, &QIODevice::readyRead, &client.socket, [&] {
            // TCP may deliver several answers in one read, so each byte is passed to the detector
            // as a report of its own.
            for (const char byte : client.socket.readAll()) {
                for (const int k : detector.countedInputs(quint8(byte), clock.elapsed()))
                    ++counted[size_t(k)];
            }
        });
        player.start(0);
        poll.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(player.isFinished(), 20000);
        // Leaves time for about twelve more polls, so that the last passage is reported before the
        // counts are compared.
        QTest::qWait(600);
        // Coming in ends on the inner beam, input 0, and going out on the outer one, input 1. The
        // sum then confirms that none of the eight was lost or counted twice.
        QCOMPARE(counted[0], door->truth().crossedIn());
        QCOMPARE(counted[1], door->truth().crossedOut());
        QCOMPARE(counted[0] + counted[1], 8);
    }
};

// Provides the event loop that timers and sockets need without requiring a display. The moc
// include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDoorTraffic)
#include "tst_doortraffic.moc"
