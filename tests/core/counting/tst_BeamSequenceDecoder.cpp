/*
 * Feeds simulated beam polls to PassageDetector and checks which inputs it counts passages on. A
 * scenario is a list of held input states that a helper expands into polls 50 ms apart; the
 * answers are collected in order, so a test checks the order of the passages as well as their
 * number. Table rows each start with a new detector at time zero, while the tests about learning
 * keep one detector and one running clock across many passages. The last two tests call report()
 * directly, because they set its connection and independent-input flags themselves.
 */
#include "core/counting/PassageDetector.h"

#include <QtTest>

#include <vector>

namespace {

// Door 1: input 0 is the inner beam (IN1), input 1 the outer one (OUT1); coming in covers the
// outer beam first. Door 2 likewise on inputs 2 and 3.
constexpr quint8 outer = 0x02;
constexpr quint8 both = 0x03;
constexpr quint8 inner = 0x01;
constexpr quint8 clear = 0x00;
constexpr int pollMs = 50;

// Input states held for a while, as a poll every 50 ms reports them.
struct Hold {
    // Bit n is input n, set while that beam is covered.
    quint8 bits;
    int ms = pollMs;
};
using Sequence = std::vector<Hold>;

// Leaves now one step past the last poll, so another call on the same detector continues its
// timeline. A hold is rounded up to whole polls: 50 ms gives one, 120 ms three, 0 ms none.
std::vector<int> countedBy(PassageDetector& detector, const Sequence& sequence, qint64& now)
{
    std::vector<int> counted;
    for (const Hold& hold : sequence) {
        for (int elapsed = 0; elapsed < hold.ms; elapsed += pollMs, now += pollMs) {
            for (const int k : detector.countedInputs(hold.bits, now))
                counted.push_back(k);
        }
    }
    return counted;
}

PassageDetector sequenceDetector()
{
    PassageDetector::Options options;
    options.method = PassageDetector::Method::Sequence;
    return PassageDetector(options);
}

std::vector<int> countedBy(const Sequence& sequence)
{
    PassageDetector detector = sequenceDetector();
    qint64 now = 0;
    return countedBy(detector, sequence, now);
}

// Each beam is covered for coverMs: with 200, the outer one for 100 + 100 ms and the inner one for
// 100 + 100 ms. coverMs must exceed 100, or the phase with both covered gets no poll.
Sequence comingIn(int coverMs = 200)
{
    return {{outer, 100}, {both, coverMs - 100}, {inner, 100}, {clear, 1000}};
}

} // namespace

// QTest::addColumn and QFETCH pass the columns through QVariant, which needs these types declared,
// and the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Sequence)
Q_DECLARE_METATYPE(std::vector<int>)

class TestBeamSequenceDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Beam states as the polls see them, every 50 ms, and the passages counted per input.
    void sequences_data()
    {
        using Counted = std::vector<int>;
        QTest::addColumn<Sequence>("sequence");
        QTest::addColumn<Counted>("counted");
        QTest::newRow("coming in") << Sequence{{outer}, {both}, {inner}, {clear}} << Counted{0};
        QTest::newRow("going out") << Sequence{{inner}, {both}, {outer}, {clear}} << Counted{1};
        QTest::newRow("no poll saw both covered") << Sequence{{outer}, {inner}, {clear}} << Counted{0};
        QTest::newRow("both rose in one poll, the outer cleared first")
            << Sequence{{both}, {inner}, {clear}} << Counted{0};
        QTest::newRow("both rose in one poll, the inner cleared first")
            << Sequence{{both}, {outer}, {clear}} << Counted{1};
        QTest::newRow("both cleared in one poll") << Sequence{{outer}, {both}, {clear}} << Counted{0};
        // The polls of the two passages are identical and show no direction, so one is expected in
        // and the next out.
        QTest::newRow("one poll of both, twice: one each way")
            << Sequence{{both}, {clear}, {both}, {clear}} << Counted{0, 1};
        QTest::newRow("turning back in the first beam") << Sequence{{outer, 400}, {clear}} << Counted{};
        QTest::newRow("turning back after touching the second beam")
            << Sequence{{outer, 150}, {both}, {outer, 150}, {clear}} << Counted{};
        QTest::newRow("wavering in the first beam, then through")
            << Sequence{{outer, 150}, {both}, {outer}, {both, 100}, {inner, 100}, {clear}} << Counted{0};
        QTest::newRow("stopping between the beams for 2 s")
            << Sequence{{outer}, {both, 2000}, {inner}, {clear}} << Counted{0};
        QTest::newRow("stopping in the first beam for 1 s")
            << Sequence{{outer, 1000}, {both}, {inner}, {clear}} << Counted{0};
        // Each beam is covered for 450 ms, longer than the 400 ms that count as two people two
        // rows below. What differs is the time with one beam alone, 200 ms here against 50 ms
        // there, so cover time by itself must not decide.
        QTest::newRow("slow walker: every phase twice as long")
            << Sequence{{outer, 200}, {both, 250}, {inner, 200}, {clear}} << Counted{0};
        QTest::newRow("two close behind, the gap seen")
            << Sequence{{outer}, {both, 100}, {inner}, {both}, {outer}, {both, 100}, {inner}, {clear}} << Counted{0, 0};
        QTest::newRow("two close behind, no gap seen: the beams covered twice as long")
            << Sequence{{outer}, {both, 350}, {inner}, {clear}} << Counted{0, 0};
        QTest::newRow("three close behind") << Sequence{{outer}, {both, 600}, {inner}, {clear}} << Counted{0, 0, 0};
        // The same order of states as turning back after touching the second beam, but the inner
        // beam is covered for 250 ms instead of 50 ms.
        QTest::newRow("coming in while someone goes out")
            << Sequence{{outer, 100}, {both, 250}, {outer, 100}, {clear}} << Counted{0, 1};
        QTest::newRow("a body shorter than the beams' distance")
            << Sequence{{outer}, {clear}, {inner}, {clear}} << Counted{0};
        QTest::newRow("two turn-backs, one on each side, a while apart")
            << Sequence{{outer, 200}, {clear, 1000}, {inner, 200}, {clear}} << Counted{};
        QTest::newRow("going in on the second door") << Sequence{{0x08}, {0x0C}, {0x04}, {clear}} << Counted{2};
        // 0x06 is OUT1 with IN2 and 0x09 is IN1 with OUT2, so door 1 sees someone coming in while
        // door 2 sees someone going out.
        QTest::newRow("both doors at once") << Sequence{{0x06}, {0x0F}, {0x09}, {clear}} << Counted{0, 3};
        QTest::newRow("a beam that stays covered counts nothing") << Sequence{{outer, 3000}} << Counted{};
        // The outer beam stays covered for 4050 ms, and the ending, inner then clear, is that of a
        // real entry; it must still count nothing.
        Sequence flickering{{outer}};
        for (int flicker = 0; flicker < 40; ++flicker)
            flickering.insert(flickering.end(), {{both}, {outer}});
        flickering.insert(flickering.end(), {{inner}, {clear}});
        QTest::newRow("the inner beam flickering while the outer one is covered counts nothing")
            << flickering << Counted{};
    }

    void sequences()
    {
        QFETCH(Sequence, sequence);
        QFETCH(std::vector<int>, counted);
        QCOMPARE(countedBy(sequence), counted);
    }

    // The usual cover is learned from the door's passages: where people walk slowly, a long cover
    // is one person; where they walk fast, the same cover is two.
    void theUsualCoverIsLearnedPerDoor()
    {
        // Covers each beam for 50 + 250 = 300 ms: less than the slow door's usual 450 ms, but
        // twice the fast door's 150 ms.
        const Sequence longCover{{outer}, {both, 250}, {inner}, {clear, 1000}};
        PassageDetector slowDoor = sequenceDetector();
        PassageDetector fastDoor = sequenceDetector();
        qint64 slowNow = 0;
        qint64 fastNow = 0;
        for (int passage = 0; passage < 15; ++passage) {
            QCOMPARE(countedBy(slowDoor, {{outer, 150}, {both, 300}, {inner, 150}, {clear, 500}}, slowNow),
                     std::vector<int>{0});
            QCOMPARE(countedBy(fastDoor, comingIn(150), fastNow), std::vector<int>{0});
        }
        QCOMPARE(countedBy(slowDoor, longCover, slowNow), std::vector<int>{0});
        // The parentheses keep the preprocessor from splitting the macro argument at the comma
        // inside the braces.
        QCOMPARE(countedBy(fastDoor, longCover, fastNow), (std::vector<int>{0, 0}));
    }

    // A child's short cover is one person like any other, however short.
    void aShortCoverIsOnePerson()
    {
        PassageDetector detector = sequenceDetector();
        qint64 now = 0;
        // Ten passages of 200 ms set the usual cover; the two checks below then use covers of 100
        // ms and 50 ms.
        for (int passage = 0; passage < 10; ++passage)
            countedBy(detector, comingIn(), now);
        QCOMPARE(countedBy(detector, {{outer}, {both}, {inner}, {clear}}, now), std::vector<int>{0});
        QCOMPARE(countedBy(detector, {{inner}, {outer}, {clear}}, now), std::vector<int>{1});
    }

    // Independent inputs count every rising edge at once, as with the edge method.
    void independentInputsCountEachRise()
    {
        PassageDetector detector = sequenceDetector();
        const auto states = [](quint8 bits) {
            return PassageDetector::States{bits & 1, (bits >> 1) & 1, (bits >> 2) & 1, (bits >> 3) & 1};
        };
        std::vector<int> counted;
        qint64 now = 0;
        // The cast gives the list a single element type; a plain 0x0C is an int and deduction
        // would fail.
        for (const quint8 bits : {outer, both, inner, clear, quint8(0x0C)}) {
            const PassageDetector::Outcomes outcomes = detector.report(states(bits), true, true, now += pollMs);
            for (int k = 0; k < 4; ++k)
                counted.insert(counted.end(), size_t(outcomes[k].passages), k);
        }
        // Outer raises input 1, both adds input 0, inner and clear raise nothing, and 0x0C raises
        // 2 and 3 in one poll.
        QCOMPARE(counted, (std::vector<int>{1, 0, 2, 3}));
    }

    // A sequence that began before the station was connected counts nothing; the next one does.
    void aSequenceSeenUnconnectedCountsNothing()
    {
        PassageDetector detector = sequenceDetector();
        const auto report = [&detector](quint8 bits, bool connected, qint64 now) {
            const PassageDetector::States states{bits & 1, (bits >> 1) & 1, 0, 0};
            const PassageDetector::Outcomes outcomes = detector.report(states, connected, false, now);
            // Adding up both directions makes a wrong count either way show.
            return outcomes[0].passages + outcomes[1].passages;
        };
        QCOMPARE(report(outer, false, 0), 0);
        QCOMPARE(report(both, true, 50), 0);
        QCOMPARE(report(inner, true, 100), 0);
        QCOMPARE(report(clear, true, 150), 0);
        qint64 now = 150;
        for (const quint8 bits : {outer, both, inner})
            QCOMPARE(report(bits, true, now += 50), 0);
        // The passage is reported only once both beams are clear, so the three polls before it
        // must return 0.
        QCOMPARE(report(clear, true, now + 50), 1);
    }
};

QTEST_GUILESS_MAIN(TestBeamSequenceDecoder)
#include "tst_BeamSequenceDecoder.moc"
