/*
 * Checks which inputs PassageDetector counts as people cover and clear the two beams of a door.
 * Short hand-written sequences of reports run through countedBy with a simulated clock and pin
 * down the plain rule and its refinements. Generated door traffic then runs through PollReplay,
 * whose counts must equal the crossings the traffic itself knows of. Inputs 0 and 1 form one door,
 * 2 and 3 the other, and the input counted tells the direction.
 */
#include "core/counting/PassageDetector.h"
#include "tools/terminal-sim/DoorTraffic.h"
#include "tools/terminal-sim/PollReplay.h"

#include <QtTest>

#include <vector>

namespace {

// One polled state of the inputs: bit n is set while input n is covered. Times are relative to the
// report before, the bits are the full state and not a change.
struct Report {
    int afterMs; // wait before this report
    quint8 bits;
};

// Each call starts with a detector of its own, so no waiting beam is left over from another
// sequence or variant.
std::vector<int> countedBy(const std::vector<Report>& reports, const PassageDetector::Options& options)
{
    PassageDetector detector(options);
    std::vector<int> counted;
    // Time exists only as the sum of the waits, so results do not depend on the speed of the
    // machine.
    qint64 now = 0;
    for (const Report& report : reports) {
        now += report.afterMs;
        // One report can complete a passage at both doors; the order in which the detector returns
        // them is kept and compared.
        for (const int k : detector.countedInputs(report.bits, now))
            counted.push_back(k);
    }
    return counted;
}

// Sets only these two switches; the window and the method stay at their defaults.
PassageDetector::Options refinements(bool hold, bool order)
{
    PassageDetector::Options options;
    options.holdWhileCovered = hold;
    options.orderByClearing = order;
    return options;
}

// Someone halting in the outer beam for a second, polled every 50 ms, then walking on.
std::vector<Report> haltInFirstBeam()
{
    // Input 1 is covered at 0 ms and input 0 follows at 1050 ms (20 × 50 + 50), too late for the
    // default window unless the covered beam holds it open.
    std::vector<Report> reports{{0, 0x02}};
    reports.insert(reports.end(), 20, Report{50, 0x02});
    reports.insert(reports.end(), {{50, 0x03}, {50, 0x01}, {50, 0x00}});
    return reports;
}

// Someone halting in the outer beam for a second and turning back; 600 ms after the beam cleared
// someone walks out.
std::vector<Report> haltAndTurnBack()
{
    // The beam clears at 1050 ms and input 0 rises at 1650 ms. Even with holding, that rise must
    // not pair with the person who turned back, or someone walking out would be counted as coming
    // in.
    std::vector<Report> reports{{0, 0x02}};
    reports.insert(reports.end(), 20, Report{50, 0x02});
    reports.insert(reports.end(), {{50, 0x00}, {600, 0x01}, {50, 0x03}, {50, 0x02}, {50, 0x00}});
    return reports;
}

} // namespace

// Lets Qt Test keep these vectors in data columns and fetch them again.
Q_DECLARE_METATYPE(std::vector<Report>)
Q_DECLARE_METATYPE(std::vector<int>)

class TestPassageDetector : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Expected counts written out per sequence: the plain rule, each refinement alone and both.
    void sequences_data()
    {
        using Counted = std::vector<int>;
        QTest::addColumn<std::vector<Report>>("reports");
        QTest::addColumn<Counted>("plain");
        QTest::addColumn<Counted>("hold");
        QTest::addColumn<Counted>("order");
        QTest::addColumn<Counted>("both");
        // The input that completes the pair is counted: 0x02 covers input 1 first, 0x03 adds input
        // 0, so 0 is counted.
        QTest::newRow("coming in") << std::vector<Report>{{0, 0x02}, {50, 0x03}, {50, 0x01}, {50, 0x00}} << Counted{0}
                                   << Counted{0} << Counted{0} << Counted{0};
        QTest::newRow("going out on the second door")
            << std::vector<Report>{{0, 0x04}, {50, 0x0C}, {50, 0x08}, {50, 0x00}} << Counted{3} << Counted{3}
            << Counted{3} << Counted{3};
        // 0x06 covers inputs 1 and 2, and 0x0F adds 0 and 3 in one report; each door pairs on its
        // own.
        QTest::newRow("both doors at once") << std::vector<Report>{{0, 0x06}, {50, 0x0F}, {50, 0x09}, {50, 0x00}}
                                            << Counted{0, 3} << Counted{0, 3} << Counted{0, 3} << Counted{0, 3};
        // Input 0 rises at 0 ms and input 1 at 450 ms, which is still inside the default window.
        QTest::newRow("partner 450 ms late") << std::vector<Report>{{0, 0x01}, {50, 0x00}, {400, 0x02}, {50, 0x00}}
                                             << Counted{1} << Counted{1} << Counted{1} << Counted{1};
        // The 600 ms run from the clearing; from rise to rise it is 650 ms.
        QTest::newRow("partner 600 ms late") << std::vector<Report>{{0, 0x01}, {50, 0x00}, {600, 0x02}, {50, 0x00}}
                                             << Counted{} << Counted{} << Counted{} << Counted{};
        // Both beams in one report: the plain rule counts input 1; the beam that clears first tells.
        QTest::newRow("both at once, coming in") << std::vector<Report>{{0, 0x03}, {50, 0x01}, {50, 0x00}} << Counted{1}
                                                 << Counted{1} << Counted{0} << Counted{0};
        // Input 0 clears first, so ordering by clearing agrees with the plain rule here.
        QTest::newRow("both at once, going out") << std::vector<Report>{{0, 0x03}, {50, 0x02}, {50, 0x00}} << Counted{1}
                                                 << Counted{1} << Counted{1} << Counted{1};
        // Nothing clears first, so ordering has nothing to go by and the result stays that of the
        // plain rule.
        QTest::newRow("both at once, clearing at once")
            << std::vector<Report>{{0, 0x03}, {50, 0x00}} << Counted{1} << Counted{1} << Counted{1} << Counted{1};
        QTest::newRow("halt in the first beam")
            << haltInFirstBeam() << Counted{} << Counted{0} << Counted{} << Counted{0};
        QTest::newRow("halt and turn back")
            << haltAndTurnBack() << Counted{1} << Counted{1} << Counted{1} << Counted{1};
    }

    void sequences()
    {
        QFETCH(std::vector<Report>, reports);
        QFETCH(std::vector<int>, plain);
        QFETCH(std::vector<int>, hold);
        QFETCH(std::vector<int>, order);
        QFETCH(std::vector<int>, both);
        QCOMPARE(countedBy(reports, {}), plain);
        QCOMPARE(countedBy(reports, refinements(true, false)), hold);
        QCOMPARE(countedBy(reports, refinements(false, true)), order);
        QCOMPARE(countedBy(reports, refinements(true, true)), both);
    }

    void windowDecidesALatePartner()
    {
        const std::vector<Report> late{{0, 0x01}, {50, 0x00}, {600, 0x02}, {50, 0x00}};
        PassageDetector::Options longWindow;
        longWindow.windowMs = 1000;
        QCOMPARE(countedBy(late, longWindow), std::vector<int>{1});
        // The rises are 650 ms apart, so a window of 600 ms misses the partner although the gap
        // after clearing is just 600 ms.
        longWindow.windowMs = 600;
        QCOMPARE(countedBy(late, longWindow), std::vector<int>{});
    }

    // Whatever the poll interval, window or refinement: people the polls resolve count exactly.
    void separatedPassagesCountExactlyInEveryVariant()
    {
        TrafficScenario scenario = TrafficScenario::preset(QStringLiteral("separated"), 10);
        scenario.minutes = 60;
        const DoorTraffic door = DoorTraffic::generate(scenario, 11);
        // Makes sure there is enough traffic in both directions, as equal counts would prove
        // little with hardly anyone crossing.
        QVERIFY(door.truth().crossedIn() > 200);
        QVERIFY(door.truth().crossedOut() > 200);
        for (const int interval : {20, 50, 100}) {
            for (const int window : {300, 500, 1000, 2000}) {
                // Used as two bits: 1 holds while covered, 2 orders by clearing, 3 does both and 0
                // is the plain rule.
                for (const int refinements : {0, 1, 2, 3}) {
                    // Shifts the polls against the same traffic, so that a match does not hang on
                    // one lucky alignment.
                    for (const double phase : {0.0, 17.0, 33.0}) {
                        PollReplay replay;
                        replay.intervalMs = interval;
                        replay.phaseMs = phase;
                        replay.pairing.windowMs = window;
                        replay.pairing.holdWhileCovered = refinements & 1;
                        replay.pairing.orderByClearing = refinements & 2;
                        const PollReplay::Counts counts = replay.count(door);
                        const QString variant = QStringLiteral("poll %1 window %2 refinements %3")
                                                    .arg(interval)
                                                    .arg(window)
                                                    .arg(refinements);
                        QVERIFY2(counts.in == door.truth().crossedIn(), qPrintable(variant));
                        QVERIFY2(counts.out == door.truth().crossedOut(), qPrintable(variant));
                    }
                }
            }
        }
    }

    // The same people, counted by the sequence of the beams' states, from the door's first person on,
    // wherever the polls see the order of the beams (distance ÷ the fastest walker, 1.6 m/s, longer
    // than a poll): a poll more or less of a cover must not make one deep, slow walker two.
    void separatedPassagesCountExactlyByTheirSequence_data()
    {
        QTest::addColumn<double>("beams");
        QTest::addColumn<int>("interval");
        // At 1.6 m/s, 20 cm take 125 ms, longer than even the 100 ms poll.
        for (const int interval : {20, 50, 100})
            QTest::addRow("beams 20 cm, poll %d ms", interval) << 0.2 << interval;
        // 12 cm take 75 ms, so polls of 20 and 50 ms still see the order, while 100 ms could miss
        // it and is left out.
        for (const int interval : {20, 50})
            QTest::addRow("beams 12 cm, poll %d ms", interval) << 0.12 << interval;
    }

    void separatedPassagesCountExactlyByTheirSequence()
    {
        QFETCH(double, beams);
        QFETCH(int, interval);
        TrafficScenario scenario = TrafficScenario::preset(QStringLiteral("separated"), 10);
        scenario.minutes = 60;
        scenario.beamDistance = beams;
        for (const quint32 seed : {11u, 12u}) {
            // Generated once per seed with the row's beam distance, so all three phases count the
            // same people.
            const DoorTraffic door = DoorTraffic::generate(scenario, seed);
            for (const double phase : {0.0, 17.0, 33.0}) {
                PollReplay replay;
                replay.intervalMs = interval;
                replay.phaseMs = phase;
                // Window and refinements keep their defaults; only the method differs from the
                // default pairing.
                replay.pairing.method = PassageDetector::Method::Sequence;
                const PollReplay::Counts counts = replay.count(door);
                const QString variant = QStringLiteral("seed %1 phase %2").arg(seed).arg(phase);
                QVERIFY2(counts.in == door.truth().crossedIn(), qPrintable(variant));
                QVERIFY2(counts.out == door.truth().crossedOut(), qPrintable(variant));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestPassageDetector)
#include "tst_PassageDetector.moc"
