/*
 * Checks the bytes and numbers exchanged with a terminal (flash commands, input states, pulse
 * blocks) and then, step by step, how PassageDetector turns single input changes into passages.
 * The detector tests pass their own times in milliseconds, and the calls within each test build on
 * one another.
 */
#include "core/counting/PassageDetector.h"
#include "core/counting/TerminalProtocol.h"

#include <QtTest>

using namespace TerminalProtocol;

class TestTerminalProtocol : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void flashCommands_data()
    {
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("times");
        QTest::addColumn<QByteArray>("bytes");
        // The length is given because the second byte is zero; without it the array would end
        // after the first.
        QTest::newRow("input 0") << 1 << 1 << QByteArray("\x61\x00", 2);
        QTest::newRow("input 1") << 2 << 1 << QByteArray("\x69\x00", 2);
        QTest::newRow("input 2") << 3 << 1 << QByteArray("\x71\x00", 2);
        QTest::newRow("input 3") << 4 << 1 << QByteArray("\x79\x00", 2);
        // Outputs go round in fours and the count stops at 7: output 5 has the base of output 1,
        // 0x60, plus 7 gives 0x67.
        QTest::newRow("output 5, nine times") << 5 << 9 << QByteArray("\x67\x00", 2);
        QTest::newRow("output 0 wraps to 4") << 0 << 1 << QByteArray("\x79\x00", 2);
    }
    void flashCommands()
    {
        QFETCH(int, output);
        QFETCH(int, times);
        QFETCH(QByteArray, bytes);
        QCOMPARE(flashCommand(output, times), bytes);
    }

    void inversePairs()
    {
        // Numbers outside 0 to 3 have no partner and give 0.
        const QList<int> inputs = {0, 1, 2, 3, 4, -1};
        const QList<int> partners = {1, 0, 3, 2, 0, 0};
        for (int i = 0; i < inputs.size(); ++i)
            QCOMPARE(getInverseInput(inputs[i]), partners[i]);
    }

    void stateBitsUseTheFirstByteOnly()
    {
        QCOMPARE(stateBits(QByteArray("\x01\x00", 2)), (std::optional<std::array<int, 4>>({1, 0, 0, 0})));
        // 0xFA ends in the bits 1010, so inputs 1 and 3 are set; the upper four bits have no
        // effect.
        QCOMPARE(stateBits(QByteArray("\xFA", 1)), (std::optional<std::array<int, 4>>({0, 1, 0, 1})));
        QVERIFY(!stateBits(QByteArray()));
    }

    void pulseBlocksLeadWithTheInputNumber()
    {
        QCOMPARE(pulseInputNumber("3"), 3);
        QCOMPARE(pulseInputNumber("1;17:05"), 1);
        // 0 means that the block names no usable input, whether the number is out of range or
        // missing.
        QCOMPARE(pulseInputNumber("7"), 0);
        QCOMPARE(pulseInputNumber("x"), 0);
    }

    void edgesWhileNotConnectedAreFollowedButNotCounted()
    {
        PassageDetector detector;
        QVERIFY(!detector.evaluate(0, 1, false, true, 0).risingEdge);
        // The input was already at 1 before the connection, so there is no new edge; it has to
        // fall first before a rise counts.
        const auto afterConnect = detector.evaluate(0, 1, true, true, 0);
        QVERIFY(!afterConnect.risingEdge);
        QCOMPARE(afterConnect.passages, 0);
        detector.evaluate(0, 0, true, true, 0);
        QCOMPARE(detector.evaluate(0, 1, true, true, 0).passages, 1);
    }

    void pairedRiseWaitsForThePartner()
    {
        PassageDetector detector;
        const auto first = detector.evaluate(2, 1, true, false, 0);
        QVERIFY(first.risingEdge);
        QCOMPARE(first.passages, 0);
        // Asked from the partner's side: input 3 would find input 2 waiting. Once 3 has risen the
        // pair is used up.
        QVERIFY(detector.waitingForInverse(3, 0));
        QCOMPARE(detector.evaluate(3, 1, true, false, 0).passages, 1);
        QVERIFY(!detector.waitingForInverse(3, 0));
    }

    void partnerAfterTheResetTimeStartsAPairOfItsOwn()
    {
        PassageDetector detector;
        detector.evaluate(0, 1, true, false, 1000);
        // The wait ends at exactly 500 ms: 499 ms after the rise the partner still fits, at 500 ms
        // no longer.
        QVERIFY(detector.waitingForInverse(1, 1499));
        QVERIFY(!detector.waitingForInverse(1, 1500));
        const auto late = detector.evaluate(1, 1, true, false, 1500);
        QVERIFY(late.risingEdge);
        QCOMPARE(late.passages, 0);
        QVERIFY(detector.waitingForInverse(0, 1500));
        // Input 0 has been at 1 since 1000, so it must fall before it can rise again; its rise at
        // 1700 completes the pair begun at 1500.
        detector.evaluate(0, 0, true, false, 1600);
        QCOMPARE(detector.evaluate(0, 1, true, false, 1700).passages, 1);
    }
};

QTEST_GUILESS_MAIN(TestTerminalProtocol)
#include "tst_TerminalProtocol.moc"
