/*
 * Exercises Pinger against loopback addresses, so no other machine has to answer. A ping only
 * starts a request; its outcome comes later through the event loop, either as finished with a
 * status and an echo time or as hostNotFound. The tests therefore attach signal spies first, call
 * ping, and then let the event loop run until a signal or a time limit. Silent terminals are
 * imitated by a pinger that ignores its replies, and the status texts are checked on their own.
 */
#include "core/counting/Pinger.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A pinger whose terminal has gone quiet: its replies are dropped as they arrive.
class UnansweredPinger : public Pinger {
public:
    UnansweredPinger() { setRepliesIgnored(true); }
};

// Gives pingers separate loopback addresses. The index becomes the last part of the address and so
// has to stay within 0 to 255.
QString loopbackAddress(int index)
{
    return QStringLiteral("127.0.9.%1").arg(index);
}

} // namespace

class TestPinger : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;

private Q_SLOTS:
    void initTestCase() { m_dir = std::make_unique<TempProgramDir>(); }

    void statusText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("success") << 0 << QStringLiteral("0   [ ip success ]");
        QTest::newRow("ping timeout") << 200 << QStringLiteral("200   [ ping timeout ]");
        QTest::newRow("net unreachable") << 11002 << QStringLiteral("11002   [ ip dest net unreachable ]");
        QTest::newRow("timed out") << 11010 << QStringLiteral("11010   [ ip req timed out ]");
        QTest::newRow("ttl expired") << 11013 << QStringLiteral("11013   [ ip ttl expired transit ]");
        QTest::newRow("general failure") << 11050 << QStringLiteral("11050   [ ip general failure ]");
        QTest::newRow("pending") << 11255 << QStringLiteral("11255   [ ip pending ]");
        // A code without an entry gets the fallback text, even when it lies between known codes.
        // The text is compared exactly, including its two blanks.
        QTest::newRow("gap in the table") << 11024 << QStringLiteral("unknown  msg returned");
        // The sign is not dropped: 11010 is known, -11010 is not.
        QTest::newRow("negative") << -11010 << QStringLiteral("unknown  msg returned");
    }

    void statusText()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(pingStatusText(code), text);
    }

    void echoSucceeds_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("dotted address") << QStringLiteral("127.0.0.1");
        QTest::newRow("other loopback address") << loopbackAddress(7);
        QTest::newRow("surrounding blanks") << QStringLiteral("  127.0.0.1 ");
        QTest::newRow("host name") << QStringLiteral("localhost");
    }

    void echoSucceeds()
    {
        QFETCH(QString, host);
        Pinger pinger;
        QSignalSpy finished(&pinger, &Pinger::finished);
        QSignalSpy notFound(&pinger, &Pinger::hostNotFound);
        pinger.ping(host);
        // Waiting runs the event loop, without which the result could not be delivered.
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        const int echoTime = finished.at(0).at(1).toInt();
        QVERIFY(echoTime >= 0 && echoTime <= Pinger::timeoutMs);
        QCOMPARE(notFound.count(), 0);
    }

    void silentTerminalTimesOut()
    {
        UnansweredPinger pinger;
        QSignalSpy finished(&pinger, &Pinger::finished);
        QElapsedTimer clock;
        clock.start();
        pinger.ping(QStringLiteral("127.0.0.1"));
        QVERIFY(finished.wait(5000));
        // The limit is 1 ms lower because elapsed() gives whole milliseconds and may show a
        // timeout as just short of its full time.
        QVERIFY(clock.elapsed() >= Pinger::timeoutMs - 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 11010);
        // No late second result once the timeout has ended the request.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    void replyOnlyEndsItsOwnRequest()
    {
        // Both ask the same address; the answered request must not take the silent one's reply.
        Pinger answered;
        UnansweredPinger silent;
        QSignalSpy answeredSpy(&answered, &Pinger::finished);
        QSignalSpy silentSpy(&silent, &Pinger::finished);
        silent.ping(loopbackAddress(3));
        answered.ping(loopbackAddress(3));
        // The silent request ends last, at its timeout, so by then the answered one must already
        // have its result and one wait is enough for both.
        QVERIFY(silentSpy.wait(5000));
        QCOMPARE(answeredSpy.count(), 1);
        QCOMPARE(answeredSpy.at(0).at(0).toInt(), 0);
        QCOMPARE(silentSpy.count(), 1);
        QCOMPARE(silentSpy.at(0).at(0).toInt(), 11010);
    }

    void manyPingersAtOnce_data()
    {
        QTest::addColumn<bool>("terminalsAnswer");
        QTest::addColumn<int>("status");
        QTest::newRow("answering terminals") << true << 0;
        QTest::newRow("silent terminals") << false << 11010;
    }

    void manyPingersAtOnce()
    {
        QFETCH(bool, terminalsAnswer);
        QFETCH(int, status);
        constexpr int terminals = 51;
        std::vector<std::unique_ptr<Pinger>> pingers;
        // Declared after the pingers, the spies are destroyed before the objects they watch.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (int i = 0; i < terminals; ++i) {
            pingers.push_back(terminalsAnswer ? std::make_unique<Pinger>() : std::make_unique<UnansweredPinger>());
            spies.push_back(std::make_unique<QSignalSpy>(pingers.back().get(), &Pinger::finished));
        }
        // Pings start only after every spy is in place, and all of them are under way before the
        // event loop runs again.
        for (int i = 0; i < terminals; ++i)
            pingers[size_t(i)]->ping(loopbackAddress(i + 1));
        // Results only ever come back through the event loop, never from inside ping().
        for (const auto& spy : spies)
            QCOMPARE(spy->count(), 0);
        for (int i = 0; i < terminals; ++i) {
            QSignalSpy& spy = *spies[size_t(i)];
            // The earlier waits may already have delivered this result. The macro accepts a count
            // that is already 1, whereas wait() would look for a new signal.
            QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
            QCOMPARE(spy.at(0).at(0).toInt(), status);
        }
    }

    void unknownHostIsReported_data()
    {
        QTest::addColumn<QString>("host");
        // Empty labels make the name invalid before any resolver is asked.
        QTest::newRow("unresolvable name") << QStringLiteral("kein..name");
        QTest::newRow("empty text") << QString();
    }

    void unknownHostIsReported()
    {
        QFETCH(QString, host);
        Pinger pinger;
        QSignalSpy finished(&pinger, &Pinger::finished);
        QSignalSpy notFound(&pinger, &Pinger::hostNotFound);
        pinger.ping(host);
        // Even a name that is refused at once is reported through the event loop and not from
        // inside ping().
        QCOMPARE(notFound.count(), 0);
        QVERIFY(notFound.wait(10000));
        // Waiting longer than the ping timeout shows that no finished signal follows hostNotFound
        // and that the host is not reported twice.
        QTest::qWait(Pinger::timeoutMs + 50);
        QCOMPARE(notFound.count(), 1);
        QCOMPARE(finished.count(), 0);
    }

    void pingerGoneBeforeTheReply()
    {
        auto gone = std::make_unique<UnansweredPinger>();
        gone->ping(QStringLiteral("127.0.0.1"));
        auto early = std::make_unique<Pinger>();
        early->ping(QStringLiteral("127.0.0.1"));
        // No events have been handled since the two pings, so both pingers are destroyed before
        // either could report a result.
        gone.reset();
        early.reset();
        // The outstanding requests end without anyone to tell; later pings still work.
        QTest::qWait(Pinger::timeoutMs + 50);
        Pinger pinger;
        QSignalSpy finished(&pinger, &Pinger::finished);
        pinger.ping(QStringLiteral("127.0.0.1"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPinger)
#include "tst_Pinger.moc"
