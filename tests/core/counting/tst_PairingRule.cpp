/*
 * Feeds timed reports of covered beams to PairingRule and compares the inputs it counts with lists
 * written out by hand, once with default options and once with both refinements on. The same
 * reports then go through PassageDetector, one input at a time, and have to give the default
 * result. A second test replays generated door traffic through PollReplay and compares its counts
 * with the crossings known from the generator.
 */
#include "core/counting/PairingRule.h"
#include "core/counting/PassageDetector.h"
#include "tools/terminal-sim/DoorTraffic.h"
#include "tools/terminal-sim/PollReplay.h"

#include <QElapsedTimer>
#include <QtTest>

#include <vector>

namespace {

// Bit k is set while the beam of input k is covered. Inputs 0 and 1 form one door, 2 and 3 the
// other; the beam covered second is the one that counts, so 0x02 followed by 0x03 counts input 0.
struct Report {
    int afterMs; // wait before this report
    quint8 bits;
};

std::vector<int> countedByRule(const std::vector<Report>& reports, const PairingRule::Options& options)
{
    PairingRule rule(options);
    std::vector<int> counted;
    qint64 now = 0;
    for (const Report& report : reports) {
        // The waits are added up to the running time that the rule expects, so the first report
        // comes at its own afterMs.
        now += report.afterMs;
        for (const int k : rule.report(report.bits, now))
            counted.push_back(k);
    }
    return counted;
}

// Someone halting in the outer beam for a second, polled every 50 ms, then walking on.
std::vector<Report> haltInFirstBeam()
{
    std::vector<Report> reports{{0, 0x02}};
    reports.insert(reports.end(), 20, Report{50, 0x02});
    // Beam 0 is first covered here, 1050 ms after beam 1. That is too late for the plain rule;
    // with the hold the passage counts because beam 1 is still covered.
    reports.insert(reports.end(), {{50, 0x03}, {50, 0x01}, {50, 0x00}});
    return reports;
}

} // namespace

// QtTest carries data columns in QVariant, which needs both vector types declared as metatypes,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<Report>)
Q_DECLARE_METATYPE(std::vector<int>)

class TestPairingRule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sequences_data()
    {
        QTest::addColumn<std::vector<Report>>("reports");
        QTest::addColumn<std::vector<int>>("plain");
        QTest::addColumn<std::vector<int>>("refined");
        QTest::newRow("coming in") << std::vector<Report>{{0, 0x02}, {50, 0x03}, {50, 0x01}, {50, 0x00}}
                                   << std::vector<int>{0} << std::vector<int>{0};
        QTest::newRow("going out on the second door")
            << std::vector<Report>{{0, 0x04}, {50, 0x0C}, {50, 0x08}, {50, 0x00}} << std::vector<int>{3}
            << std::vector<int>{3};
        // The first beam is already clear when its partner is covered, so holding while covered
        // does not help and neither variant counts.
        QTest::newRow("partner 600 ms late") << std::vector<Report>{{0, 0x01}, {50, 0x00}, {600, 0x02}, {50, 0x00}}
                                             << std::vector<int>{} << std::vector<int>{};
        // Both beams in one report: the plain rule counts input 1; the beam that clears first tells.
        QTest::newRow("both at once, coming in")
            << std::vector<Report>{{0, 0x03}, {50, 0x01}, {50, 0x00}} << std::vector<int>{1} << std::vector<int>{0};
        QTest::newRow("both at once, going out")
            << std::vector<Report>{{0, 0x03}, {50, 0x02}, {50, 0x00}} << std::vector<int>{1} << std::vector<int>{1};
        QTest::newRow("both at once, clearing at once")
            << std::vector<Report>{{0, 0x03}, {50, 0x00}} << std::vector<int>{1} << std::vector<int>{1};
        QTest::newRow("halt in the first beam") << haltInFirstBeam() << std::vector<int>{} << std::vector<int>{0};
    }

    // The plain rule counts what the station's detector counts, fed the same reports in real time.
    void sequences()
    {
        QFETCH(std::vector<Report>, reports);
        QFETCH(std::vector<int>, plain);
        QFETCH(std::vector<int>, refined);
        QCOMPARE(countedByRule(reports, {}), plain);
        PairingRule::Options options;
        options.holdWhileCovered = true;
        options.orderByClearing = true;
        QCOMPARE(countedByRule(reports, options), refined);

        PassageDetector detector;
        std::vector<int> counted;
        qint64 now = 0;
        for (const Report& report : reports) {
            now += report.afterMs;
            // Inputs are evaluated in ascending order at the same time. When both beams arrive in
            // one report, input 0 is therefore handled before input 1, in line with the expected
            // count of input 1.
            for (int k = 0; k < 4; ++k) {
                if (detector.evaluate(k, (report.bits >> k) & 1, true, false, now).counted)
                    counted.push_back(k);
            }
        }
        QCOMPARE(counted, plain);
    }

    // Whatever the poll interval, window or refinement: people the polls resolve count exactly.
    void separatedPassagesCountExactlyInEveryVariant()
    {
        TrafficScenario scenario = TrafficScenario::preset(QStringLiteral("separated"), 10);
        scenario.minutes = 60;
        const DoorTraffic door = DoorTraffic::generate(scenario, 11);
        // Without a fair number of crossings in each direction, the equal counts below would prove
        // little.
        QVERIFY(door.truth().crossedIn() > 200);
        QVERIFY(door.truth().crossedOut() > 200);
        for (const int interval : {20, 50, 100}) {
            for (const int window : {300, 500, 1000, 2000}) {
                // Bit 0 turns on the hold and bit 1 the order by clearing, so 0 to 3 run through
                // all four combinations; 2 is the order alone.
                for (const int refinements : {0, 1, 2, 3}) {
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
};

QTEST_GUILESS_MAIN(TestPairingRule)
#include "tst_PairingRule.moc"
