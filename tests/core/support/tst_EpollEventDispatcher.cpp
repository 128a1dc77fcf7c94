/*
 * Exercises timers, sockets, queued calls and deferred deletion on an EpollEventDispatcher that
 * main installs before the application object is created. The first test confirms that this
 * dispatcher is the one in use, so the others really speak about it. The tests then let the loop
 * run, through QTRY macros, qWait, processEvents or a local QEventLoop, and check what arrived.
 * Lambdas count into local variables by reference, so the senders have to be stopped or destroyed
 * before control leaves the test.
 */
#include "core/support/EpollEventDispatcher.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <thread>

// The whole test runs on the dispatcher, as the service does: timers, sockets, posted events.
class TestEpollEventDispatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsOnTheDispatcher() { QVERIFY(qobject_cast<EpollEventDispatcher*>(QAbstractEventDispatcher::instance())); }

    void timersFireRepeatOnceAndStop()
    {
        // Counts for three timers that run at once: one repeating every 10 ms, one single shot
        // after 5 ms and one with interval 0.
        int repeated = 0;
        int once = 0;
        int zero = 0;
        QTimer repeating;
        repeating.setTimerType(Qt::PreciseTimer);
        connect(&repeating, &QTimer::timeout, this, [&] { ++repeated; });
        repeating.start(10);
        QTimer::singleShot(5, Qt::PreciseTimer, this, [&] { ++once; });
        QTimer zeroTimer;
        connect(&zeroTimer, &QTimer::timeout, this, [&] {
            // Stops the timer from inside its own handler at the third call. If the dispatcher
            // fired it again after that, the later comparison with 3 would fail.
            if (++zero == 3)
                zeroTimer.stop();
        });
        zeroTimer.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(repeated >= 5, 5000);
        QCOMPARE(once, 1);
        QCOMPARE(zero, 3);
        repeating.stop();
        const int stoppedAt = repeated;
        // 100 ms is ten intervals of the stopped timer, so a timeout that still got through would
        // show in the count.
        QTest::qWait(100);
        QCOMPARE(repeated, stoppedAt);
    }

    // A handler that lets events run (as the reachability check does) is not entered again by its
    // own timer meanwhile; other timers go on.
    void aTimerIsNotReenteredByItsOwnHandler()
    {
        QTimer slow;
        int depth = 0;
        int deepest = 0;
        int calls = 0;
        connect(&slow, &QTimer::timeout, this, [&] {
            ++calls;
            // If the dispatcher called this handler again during the wait below, the inner call
            // would raise depth to 2 before the outer one lowered it, and deepest would keep that
            // 2.
            deepest = std::max(deepest, ++depth);
            // Only the first call runs a nested loop, otherwise each further call would add
            // another 100 ms.
            if (calls == 1)
                QTest::qWait(100);
            --depth;
        });
        int others = 0;
        QTimer other;
        connect(&other, &QTimer::timeout, this, [&] { ++others; });
        slow.start(5);
        other.start(5);
        QTRY_VERIFY_WITH_TIMEOUT(calls >= 3, 5000);
        QCOMPARE(deepest, 1);
        QVERIFY(others >= 3);
    }

    // Two timers are due in the same pass; the first handler stops the other and starts a new one,
    // which may get the stopped timer's id: the new timer waits for its own interval.
    void aTimerStartedInThePassOfAStoppedOneWaits()
    {
        QTimer first;
        QTimer second;
        QTimer fresh;
        fresh.setInterval(10000);
        int freshTimeouts = 0;
        connect(&fresh, &QTimer::timeout, this, [&] { ++freshTimeouts; });
        const auto stopAndStartFresh = [&fresh](QTimer& other) {
            // Whichever handler runs first stops the other timer and starts fresh. The check keeps
            // a later timeout of the surviving timer from restarting fresh.
            if (!other.isActive())
                return;
            other.stop();
            fresh.start();
        };
        connect(&first, &QTimer::timeout, this, [&] { stopAndStartFresh(second); });
        connect(&second, &QTimer::timeout, this, [&] { stopAndStartFresh(first); });
        first.start(5);
        second.start(5);
        // qSleep blocks without running events, so after 20 ms both 5 ms timers are overdue and a
        // single processEvents finds them together.
        QTest::qSleep(20);
        QCoreApplication::processEvents();
        // An active timer proves that one of the handlers ran; without this the zero count below
        // would prove nothing.
        QVERIFY(fresh.isActive());
        QCOMPARE(freshTimeouts, 0);
    }

    void timersAreReported()
    {
        QTimer timer;
        timer.start(1000);
        const int remaining = QAbstractEventDispatcher::instance()->remainingTime(timer.timerId());
        QVERIFY2(remaining > 0 && remaining <= 1000, qPrintable(QString::number(remaining)));
        QCOMPARE(timer.remainingTime(), remaining);
        const auto registered = QAbstractEventDispatcher::instance()->registeredTimers(&timer);
        QCOMPARE(registered.size(), 1);
        QCOMPARE(registered.first().interval, 1000);
        // A stopped QTimer reports the id -1, so the next line asks the dispatcher about an id
        // that belongs to no timer.
        timer.stop();
        QCOMPARE(QAbstractEventDispatcher::instance()->remainingTime(timer.timerId()), -1);
    }

    // Reading, writing and the peer's close all arrive through socket notifiers.
    void socketsCarryDataBothWaysAndSeeTheClose()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
        QPointer<QTcpSocket> accepted = server.nextPendingConnection();
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::ConnectedState, 5000);
        connect(accepted, &QTcpSocket::readyRead, accepted, [accepted] { accepted->write(accepted->readAll()); });
        // 1 << 20 is 1048576 bytes, normally far more than one read or write moves, so the echo
        // needs many notifications in both directions.
        const QByteArray big(1 << 20, 'x');
        client.write(big);
        QByteArray echoed;
        connect(&client, &QTcpSocket::readyRead, this, [&] { echoed += client.readAll(); });
        QTRY_COMPARE_WITH_TIMEOUT(echoed.size(), big.size(), 10000);
        bool closed = false;
        connect(&client, &QTcpSocket::disconnected, this, [&] { closed = true; });
        accepted->close();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
    }

    void postsFromAnotherThreadWakeASleepingLoop()
    {
        QEventLoop loop;
        bool delivered = false;
        std::thread poster([&] {
            // Gives the main thread time to go to sleep in exec(), so that the post has to wake
            // it.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            QMetaObject::invokeMethod(
                &loop,
                [&] {
                    delivered = true;
                    loop.quit();
                },
                Qt::QueuedConnection);
        });
        // Ends the loop after 10 s if the post does not wake it, so that the test fails on
        // delivered and does not hang.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        // Joined before the check, because QVERIFY returns on failure and destroying a joinable
        // std::thread terminates the program.
        poster.join();
        QVERIFY(delivered);
    }

    void laterDeletionHappens()
    {
        QPointer<QObject> doomed = new QObject;
        doomed->deleteLater();
        QTRY_VERIFY_WITH_TIMEOUT(doomed.isNull(), 5000);
    }
};

int main(int argc, char* argv[])
{
    // Must come before the QCoreApplication, which creates a dispatcher of its own if none is set.
    // Qt takes ownership of the object.
    QCoreApplication::setEventDispatcher(new EpollEventDispatcher);
    QCoreApplication app(argc, argv);
    TestEpollEventDispatcher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_EpollEventDispatcher.moc"
