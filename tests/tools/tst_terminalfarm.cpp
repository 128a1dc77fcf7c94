/*
 * Runs farms of simulated terminals and checks the counts they report against two separate counts.
 * PassageLog builds one from the passageStarted signals, and StationView derives the other from
 * states polled over TCP. A test configures the farm and attaches its observers before start(),
 * then waits for finished() before comparing, because counts and inputs are settled only then.
 * Farms whose tests use no client never call listen(), since passages run without connections.
 */
#include "tests/support/PollClient.h"
#include "tools/terminal-sim/TerminalFarm.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <array>
#include <map>

namespace {

// This program's terminals live on 127.0.9.20 to 127.0.9.39.
QHostAddress address(int host)
{
    return QHostAddress(QStringLiteral("127.0.9.%1").arg(host));
}

// One started passage: the terminal's index, the input that rises first, the one that follows, and
// the start time on the log's own clock.
struct Passage {
    int terminal;
    int first;
    int second;
    qint64 atMs;
    // Read inside the signal handler, so it already contains the first input of this passage.
    quint8 inputByteAtStart;
};

// Watches a farm and keeps every passage it starts.
class PassageLog {
public:
    explicit PassageLog(TerminalFarm& farm)
    {
        m_clock.start();
        // The farm is the context object, so the connection lasts as long as the farm and not as
        // long as the log. The lambda keeps a pointer to the log, which must therefore stay in
        // place while the farm can start passages.
        QObject::connect(&farm, &TerminalFarm::passageStarted, &farm, [this, &farm](int t, int first, int second) {
            passages.push_back({t, first, second, m_clock.elapsed(), farm.terminal(t)->inputByte()});
        });
    }

    // What a station should count: the second input, or both with independent inputs.
    qint64 expected(int terminal, int input, bool independent) const
    {
        qint64 count = 0;
        for (const Passage& p : passages) {
            // A passage from input 0 to input 1 counts once on input 1 with direction pairs, and
            // once on each of the two with independent inputs.
            if (p.terminal == terminal && (p.second == input || (independent && p.first == input)))
                ++count;
        }
        return count;
    }

    std::vector<Passage> passages;

private:
    QElapsedTimer m_clock;
};

// Counts from polled states the way a station does: rising edges, and per direction pair the
// rise of an input whose partner rose first.
struct StationView {
    // Every rise of an input, which is what a station counts with independent inputs.
    std::array<qint64, 4> rises{};
    // Only rises that complete a pair, credited to the input that rose second.
    std::array<qint64, 4> paired{};

    explicit StationView(const std::vector<PollClient::Sample>& samples)
    {
        // partnerRose[k] means that the other input of k's pair has risen and is still waiting for
        // k.
        std::array<bool, 4> partnerRose{};
        // Starting from 0 means an input that is already active in the first sample counts as a
        // rise.
        quint8 last = 0;
        for (const PollClient::Sample& sample : samples) {
            // If both inputs of a pair first appear in the same sample, the lower one is handled
            // first and the higher one gets the count, whatever the real order was. Polls must
            // therefore be closer together than the gap between the two rises.
            for (int k = 0; k < 4; ++k) {
                const bool risen = (sample.bits >> k & 1) && !(last >> k & 1);
                if (!risen)
                    continue;
                ++rises[size_t(k)];
                if (partnerRose[size_t(k)]) {
                    ++paired[size_t(k)];
                    partnerRose[size_t(k)] = false;
                } else {
                    // k ^ 1 swaps 0 with 1 and 2 with 3. For samples 0x01, 0x03, 0x00, input 0
                    // sets the mark for input 1; input 1 then rises, gets paired[1] = 1 and clears
                    // the mark, so the next passage starts afresh.
                    partnerRose[size_t(k ^ 1)] = true;
                }
            }
            last = sample.bits;
        }
    }
};

// Gap, hold and pause add up to 70 ms, which lets the tests run many passages on one pair in a
// short time.
TerminalFarm::Timing fastTiming()
{
    TerminalFarm::Timing timing;
    timing.riseGapMs = 20;
    timing.holdMs = 30;
    timing.pauseMs = 20;
    return timing;
}

} // namespace

class TestTerminalFarm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void servesConsecutiveAddresses()
    {
        QCOMPARE(TerminalFarm::addressAt(address(20), 2), address(22));
        TerminalFarm farm(3, address(20));
        QVERIFY(farm.listen());
        QCOMPARE(farm.terminalCount(), 3);
        for (int t = 0; t < 3; ++t) {
            QCOMPARE(farm.terminal(t)->address(), address(20 + t));
            // Each terminal gets a different byte, so the answer also proves which terminal the
            // address leads to.
            farm.terminal(t)->setInputByte(quint8(t + 1));
            PollClient client;
            QVERIFY(client.connectTo(address(20 + t)));
            client.send("T");
            QVERIFY(client.waitForBytes(1));
            QCOMPARE(client.socket.readAll(), QByteArray(1, char(t + 1)));
            PollClient second;
            QVERIFY(second.connectTo(address(20 + t), SimulatedTerminal::secondPort));
        }
        // Index 3 is one past the last terminal. Both ends of the range give a null pointer
        // instead of a terminal.
        QCOMPARE(farm.terminal(3), nullptr);
        QCOMPARE(farm.terminal(-1), nullptr);
    }

    void listenFailsWhenOneAddressIsTaken()
    {
        QTcpServer taken;
        // The farm covers hosts 24 to 26, and the occupied port belongs to the last of them, so
        // the earlier terminals have nothing in their way.
        QVERIFY(taken.listen(address(26), SimulatedTerminal::secondPort));
        TerminalFarm farm(3, address(24));
        QVERIFY(!farm.listen());
        // Nothing is left listening on the addresses that did work.
        QTcpServer first;
        QVERIFY(first.listen(address(24), SimulatedTerminal::inputPort));
    }

    void generatedCountsMatchThePassages_data()
    {
        QTest::addColumn<bool>("independent");
        QTest::addColumn<int>("pairs");
        QTest::newRow("direction pairs") << false << 2;
        QTest::newRow("independent inputs") << true << 2;
        // With one pair, inputs 2 and 3 must stay at zero on both terminals.
        QTest::newRow("first pair only") << false << 1;
    }

    void generatedCountsMatchThePassages()
    {
        QFETCH(bool, independent);
        QFETCH(int, pairs);
        constexpr int terminals = 2;
        constexpr int limit = 20;
        TerminalFarm farm(terminals, address(28), pairs);
        farm.setTiming(fastTiming());
        farm.setIndependentInputs(independent);
        // The log and the spy are attached before start() so that the first passage cannot be
        // missed.
        PassageLog log(farm);
        QSignalSpy finished(&farm, &TerminalFarm::finished);
        farm.start(200, limit);
        QVERIFY(finished.wait(10000));

        QCOMPARE(farm.passagesStarted(), qint64(limit));
        QCOMPARE(log.passages.size(), size_t(limit));
        qint64 sum = 0;
        for (int t = 0; t < terminals; ++t) {
            for (int input = 0; input < TerminalFarm::inputsPerTerminal; ++input) {
                QCOMPARE(farm.generatedCount(t, input), log.expected(t, input, independent));
                // Inputs from 2 * pairs upwards belong to no pair in use: with one pair these are
                // 2 and 3.
                if (input >= 2 * pairs)
                    QCOMPARE(farm.generatedCount(t, input), qint64(0));
                sum += farm.generatedCount(t, input);
            }
        }
        QCOMPARE(farm.generatedTotal(), sum);
        // 20 passages give 20 counts with direction pairs and 40 with independent inputs, where
        // both rises count.
        QCOMPARE(farm.generatedTotal(), qint64(independent ? 2 * limit : limit));

        // Everything has fallen when the farm says it is done, and nothing starts afterwards.
        QVERIFY(farm.idle());
        for (int t = 0; t < terminals; ++t)
            QCOMPARE(farm.terminal(t)->inputByte(), quint8(0));
        // Gives a stray passage or a second finished() time to show up before the last two checks.
        QTest::qWait(100);
        QCOMPARE(farm.passagesStarted(), qint64(limit));
        QCOMPARE(finished.count(), 1);
    }

    void passagesNeverOverlapOnAPair()
    {
        TerminalFarm farm(1, address(30));
        const TerminalFarm::Timing timing = fastTiming();
        farm.setTiming(timing);
        PassageLog log(farm);
        QSignalSpy finished(&farm, &TerminalFarm::finished);
        // Far more than two pairs can carry, so passages keep waiting for a free pair.
        farm.start(1000, 12);
        QVERIFY(finished.wait(10000));

        std::map<int, qint64> lastStartOfPair;
        std::array<int, 2> passagesPerPair{};
        for (const Passage& p : log.passages) {
            // Inputs 0 and 1 form pair 0, inputs 2 and 3 pair 1. For a passage from 3 to 2 the
            // pair is 1, and a starting byte of 0x08 shifted right by 2 gives 2, which equals 1 <<
            // (3 % 2).
            const int pair = p.first / 2;
            QCOMPARE(p.second / 2, pair);
            QVERIFY(p.first != p.second);
            ++passagesPerPair[size_t(pair)];
            // At its start only the first input of the pair is active: the last one has fallen.
            QCOMPARE(quint8((p.inputByteAtStart >> (2 * pair)) & 3), quint8(1 << (p.first % 2)));
            const auto last = lastStartOfPair.find(pair);
            // The first passage on a pair has no predecessor to keep a distance from. For later
            // ones 1 ms of slack is allowed, because the clock reports whole milliseconds.
            if (last != lastStartOfPair.end())
                QVERIFY2(p.atMs - last->second >= timing.busyMs() - 1, "pair reused before its pause ended");
            lastStartOfPair[pair] = p.atMs;
        }
        // Both pairs must have carried passages, or the checks above would have covered just one
        // of them.
        QVERIFY(passagesPerPair[0] > 0 && passagesPerPair[1] > 0);
    }

    void stopLetsPassagesFinish()
    {
        TerminalFarm farm(2, address(32));
        farm.setTiming(fastTiming());
        QSignalSpy finished(&farm, &TerminalFarm::finished);
        // Without a limit the farm goes on until stop() is called.
        farm.start(100);
        // A passage must still be under way when stop() is called; otherwise there would be
        // nothing left to finish.
        QTRY_VERIFY(farm.passagesStarted() >= 3 && !farm.idle());
        farm.stop();
        const qint64 started = farm.passagesStarted();
        QVERIFY(!farm.running());
        // stop() prevents new passages but does not report the end itself: finished() comes once
        // the running ones have fallen.
        QCOMPARE(finished.count(), 0);
        QVERIFY(finished.wait(5000));
        QVERIFY(farm.idle());
        QCOMPARE(farm.passagesStarted(), started);
        QCOMPARE(farm.terminal(0)->inputByte(), quint8(0));
        QCOMPARE(farm.terminal(1)->inputByte(), quint8(0));
    }

    void reportListsEveryInput()
    {
        TerminalFarm farm(2, address(34));
        farm.setTiming(fastTiming());
        QSignalSpy finished(&farm, &TerminalFarm::finished);
        farm.start(200, 10);
        QVERIFY(finished.wait(10000));
        const QList<QByteArray> lines = farm.report().split('\n');
        // The text ends with a newline, so split() yields one empty element after the 2 * 4 = 8
        // input lines.
        QCOMPARE(lines.size(), 2 * TerminalFarm::inputsPerTerminal + 1);
        QVERIFY(lines.last().isEmpty());
        for (int line = 0; line < 2 * TerminalFarm::inputsPerTerminal; ++line) {
            const int t = line / TerminalFarm::inputsPerTerminal;
            const int input = line % TerminalFarm::inputsPerTerminal;
            QCOMPARE(lines.at(line), QByteArray::number(t) + ' ' + QByteArray::number(input) + ' ' +
                                         QByteArray::number(farm.generatedCount(t, input)));
        }
    }

    void pollingStationSeesEveryPassage_data()
    {
        QTest::addColumn<bool>("independent");
        QTest::addColumn<int>("pairs");
        QTest::newRow("direction pairs") << false << 2;
        QTest::newRow("independent inputs") << true << 2;
        QTest::newRow("first pair only") << false << 1;
    }

    void pollingStationSeesEveryPassage()
    {
        QFETCH(bool, independent);
        // Default timing against a poll at half the station's interval, so a slow tick here
        // does not hide a rise.
        TerminalFarm farm(1, address(36));
        farm.setIndependentInputs(independent);
        QVERIFY(farm.listen());
        PollClient station;
        QVERIFY(station.connectTo(address(36)));
        station.startPolling(25);
        QSignalSpy finished(&farm, &TerminalFarm::finished);
        farm.start(8, 4);
        QVERIFY(finished.wait(10000));
        // Leaves time for a few more 25 ms polls, so the last states reach the samples before
        // polling stops.
        QTest::qWait(100);
        station.stopPolling();

        const StationView view(station.samples);
        for (int input = 0; input < TerminalFarm::inputsPerTerminal; ++input) {
            // The station's way of counting has to match the farm's mode: every rise with
            // independent inputs, only the second rise of a pair otherwise.
            const qint64 counted = independent ? view.rises[size_t(input)] : view.paired[size_t(input)];
            QCOMPARE(counted, farm.generatedCount(0, input));
        }
        QCOMPARE(farm.generatedTotal(), qint64(independent ? 8 : 4));
    }
};

QTEST_GUILESS_MAIN(TestTerminalFarm)
#include "tst_terminalfarm.moc"
