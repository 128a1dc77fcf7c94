/*
 * Tests a simulated terminal over real loopback TCP: a PollClient sends request bytes, and the
 * tests compare what comes back with the state set directly on the terminal object. Most tests
 * start with connectTo(), which fills m_terminal and m_client, and then use deliver() so that the
 * bytes are known to have arrived before the terminal is examined. Both ends are driven by the
 * test's event loop, so waits use the QTRY macros or the client's wait functions. The passage test
 * polls continuously instead and reduces its samples to distinct states, whose order and spacing
 * it checks.
 */
#include "tests/support/PollClient.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// This program's terminals live on 127.0.9.1 to 127.0.9.19.
QHostAddress address(int host)
{
    return QHostAddress(QStringLiteral("127.0.9.%1").arg(host));
}

// The distinct input states in the order the samples saw them, with the time each began.
std::vector<PollClient::Sample> stateChanges(const std::vector<PollClient::Sample>& samples)
{
    std::vector<PollClient::Sample> changes;
    for (const PollClient::Sample& sample : samples) {
        // Only the neighbouring state is compared, so one that comes back later is kept again:
        // bits 0, 0, 1, 1, 3, 0 give 0, 1, 3, 0. The kept sample is the first of its run, so atMs
        // tells when a poll first saw the state, not when the input changed.
        if (changes.empty() || changes.back().bits != sample.bits)
            changes.push_back(sample);
    }
    return changes;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the test of
// the same name, which then runs once per row.
class TestSimulatedTerminal : public QObject {
    Q_OBJECT

private:
    // Both pointers stay null in tests that build their own terminal on the stack; cleanup() copes
    // because reset() on an empty pointer does nothing.
    std::unique_ptr<SimulatedTerminal> m_terminal;
    std::unique_ptr<PollClient> m_client;

    // A listening terminal with a connected client on its input channel.
    void connectTo(int host)
    {
        m_terminal = std::make_unique<SimulatedTerminal>(address(host));
        QVERIFY(m_terminal->listen());
        m_client = std::make_unique<PollClient>();
        QVERIFY(m_client->connectTo(address(host)));
        // The client can be connected before the terminal has accepted, because the system
        // completes the TCP handshake by itself. Waiting for the terminal's view keeps later
        // checks from running too early.
        QTRY_VERIFY(m_terminal->inputConnected());
    }

    // Sends bytes and waits until the terminal has taken all of them in.
    void deliver(const QByteArray& bytes)
    {
        // The record grows over several deliveries, so the target is relative: with 2 bytes
        // already recorded, delivering 2 more waits for 4.
        const qsizetype before = m_terminal->received().size();
        m_client->send(bytes);
        QTRY_COMPARE(m_terminal->received().size(), before + bytes.size());
    }

private Q_SLOTS:
    void cleanup()
    {
        // Runs after every test and every data row, also after a failed one. Rows of one test
        // reuse the same address, so the old terminal has to be gone before the next one listens
        // there.
        m_client.reset();
        m_terminal.reset();
    }

    void answersEveryPoll_data()
    {
        // The expected answer has one input byte for each poll "T" in the request; "A" and the
        // two-byte commands add nothing to it.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("one poll") << QByteArray("T") << QByteArray("\x05");
        QTest::newRow("two polls at once") << QByteArray("TT") << QByteArray("\x05\x05");
        QTest::newRow("sabotage request and poll") << QByteArray("ATAT") << QByteArray("\x05\x05");
        // The length is passed because the literal contains a zero byte. Without it the array
        // would end before that byte and the second poll would be lost.
        QTest::newRow("flash command between polls") << QByteArray("T\x61\x00T", 4) << QByteArray("\x05\x05");
        QTest::newRow("sabotage request alone") << QByteArray("A") << QByteArray();
        QTest::newRow("flash command alone") << QByteArray("\x79\x00", 2) << QByteArray();
    }

    void answersEveryPoll()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        connectTo(1);
        // Inputs 0 and 2 are active. A fresh terminal reports 0, so an answer that ignored this
        // setting would not match.
        m_terminal->setInputByte(0x05);
        deliver(request);
        // Whatever the terminal answers it writes while handling the request, so a short
        // wait after the request was taken in shows every answer byte.
        QTest::qWait(50);
        // Comparing everything that was read also catches surplus bytes, and it makes the rows
        // with an empty answer prove silence.
        QCOMPARE(m_client->socket.readAll(), answer);
        QCOMPARE(m_terminal->received(), request);
    }

    void recordsCommandsApartFromPolls()
    {
        connectTo(2);
        // The spy has to exist before the first byte is sent, because the joined signal contents
        // are later compared with the whole record.
        QSignalSpy spy(m_terminal.get(), &SimulatedTerminal::bytesReceived);
        deliver("AT");
        deliver(QByteArray("\x61\x00", 2));
        deliver("T");
        deliver(QByteArray("\x79\x00\x6F\x00", 4));
        // The deliveries add up to 2 + 2 + 1 + 4 = 9 bytes. Leaving out "A" and both "T" gives the
        // 6 command bytes expected next.
        QCOMPARE(m_terminal->received(), QByteArray("AT\x61\x00T\x79\x00\x6F\x00", 9));
        QCOMPARE(m_terminal->receivedCommands(), QByteArray("\x61\x00\x79\x00\x6F\x00", 6));
        QByteArray signalled;
        // TCP may split or merge writes, so the number of signals is not fixed. Only their joined
        // contents are compared.
        for (const QList<QVariant>& arguments : spy)
            signalled += arguments.at(0).toByteArray();
        QCOMPARE(signalled, m_terminal->received());
        m_terminal->clearReceived();
        QVERIFY(m_terminal->received().isEmpty());
        QVERIFY(m_terminal->receivedCommands().isEmpty());
    }

    void inputBitsFollowSettings()
    {
        connectTo(3);
        m_terminal->setInputByte(0x01);
        // Single inputs are changed without disturbing the others: 0x01 with input 2 added is
        // 0x05, and then dropping input 0 and adding input 3 gives 0x0C.
        m_terminal->setInput(2, true);
        QCOMPARE(m_terminal->inputByte(), quint8(0x05));
        m_terminal->setInput(0, false);
        m_terminal->setInput(3, true);
        QCOMPARE(m_terminal->inputByte(), quint8(0x0C));
        deliver("T");
        QVERIFY(m_client->waitForBytes(1));
        QCOMPARE(m_client->socket.readAll(), QByteArray("\x0C"));
    }

    void extraBytesTravelWithTheAnswer()
    {
        connectTo(4);
        m_terminal->setInputByte(0x01);
        // The explicit length keeps the leading zero byte, which would otherwise make the array
        // empty. The answer is then the input byte 0x01 followed by these two, 3 bytes in all.
        m_terminal->setExtraAnswerBytes(QByteArray("\x00\x02", 2));
        deliver("T");
        QVERIFY(m_client->waitForBytes(3));
        QCOMPARE(m_client->socket.readAll(), QByteArray("\x01\x00\x02", 3));
    }

    void silentTerminalKeepsTheConnection()
    {
        connectTo(5);
        m_terminal->setInputByte(0x02);
        m_terminal->setAnswering(false);
        // deliver() still succeeds here because a silent terminal goes on recording what it
        // receives.
        deliver("TT");
        QTest::qWait(50);
        QCOMPARE(m_client->socket.bytesAvailable(), qint64(0));
        QCOMPARE(m_client->socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(m_terminal->inputConnected());
        m_terminal->setAnswering(true);
        // One new poll is expected to bring a single 0x02; the two polls sent during the silence
        // are not answered afterwards.
        deliver("T");
        QVERIFY(m_client->waitForBytes(1));
        QCOMPARE(m_client->socket.readAll(), QByteArray("\x02"));
    }

    void sendsUnaskedBytes()
    {
        connectTo(6);
        m_terminal->sendRaw("3");
        QVERIFY(m_client->waitForBytes(1));
        QCOMPARE(m_client->socket.readAll(), QByteArray("3"));
        QVERIFY(m_terminal->received().isEmpty());
    }

    void dropsConnectionsAndAcceptsAgain()
    {
        connectTo(7);
        PollClient second;
        QVERIFY(second.connectTo(address(7), SimulatedTerminal::secondPort));
        QTRY_VERIFY(m_terminal->secondConnected());
        // Created after both connections are up, so the signal for connecting is not in the count.
        QSignalSpy changes(m_terminal.get(), &SimulatedTerminal::inputConnectionChanged);

        m_terminal->dropConnections();
        QVERIFY(m_client->waitForDisconnect());
        QVERIFY(second.waitForDisconnect());
        QVERIFY(!m_terminal->inputConnected());
        QVERIFY(!m_terminal->secondConnected());
        // Two connections were dropped but one signal is expected, since it reports the input
        // channel and not the second port.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toBool(), false);

        // Still listening: the station's reconnect is served.
        PollClient again;
        QVERIFY(again.connectTo(address(7)));
        QTRY_VERIFY(m_terminal->inputConnected());
        // The counter carries on across a drop: one connection from connectTo() and one from this
        // client.
        QCOMPARE(m_terminal->acceptedInputConnections(), 2);
        again.send("T");
        QVERIFY(again.waitForBytes(1));
    }

    void newerConnectionReplacesOlder()
    {
        connectTo(8);
        m_terminal->setInputByte(0x08);
        PollClient newer;
        QVERIFY(newer.connectTo(address(8)));
        // The terminal closes the older connection itself; the test never closes m_client.
        QVERIFY(m_client->waitForDisconnect());
        QTRY_COMPARE(m_terminal->acceptedInputConnections(), 2);
        QVERIFY(m_terminal->inputConnected());
        newer.send("T");
        QVERIFY(newer.waitForBytes(1));
        QCOMPARE(newer.socket.readAll(), QByteArray("\x08"));
    }

    void stationClosingIsNoticed()
    {
        connectTo(9);
        QSignalSpy changes(m_terminal.get(), &SimulatedTerminal::inputConnectionChanged);
        m_client->socket.disconnectFromHost();
        QTRY_VERIFY(!m_terminal->inputConnected());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toBool(), false);
    }

    void closeStopsListening()
    {
        connectTo(10);
        m_terminal->close();
        QVERIFY(m_client->waitForDisconnect());
        PollClient late;
        // Connects through the bare socket instead of PollClient::connectTo(), because here a
        // refused connection is the wanted result.
        late.socket.connectToHost(address(10), SimulatedTerminal::inputPort);
        QVERIFY(QTest::qWaitFor([&late] { return late.socket.error() == QAbstractSocket::ConnectionRefusedError; }));
        // Both ports are free again for whoever comes next.
        QTcpServer input;
        // QTcpServer::listen() fails while another socket listens on the same address and port, so
        // two successes show that both were released.
        QTcpServer second;
        QVERIFY(input.listen(address(10), SimulatedTerminal::inputPort));
        QVERIFY(second.listen(address(10), SimulatedTerminal::secondPort));
    }

    void listenFailsOnATakenPort()
    {
        QTcpServer taken;
        // Only the second port is occupied, so listen() must fail although the input port is
        // available.
        QVERIFY(taken.listen(address(11), SimulatedTerminal::secondPort));
        SimulatedTerminal terminal(address(11));
        QVERIFY(!terminal.listen());
        // The input port was given back, not left half open.
        QTcpServer input;
        QVERIFY(input.listen(address(11), SimulatedTerminal::inputPort));
    }

    void passageRaisesBothInputsInTurn_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<quint8>("firstOnly");
        QTest::addColumn<quint8>("both");
        // firstOnly is 1 << first, and both adds 1 << second. For "3 then 2" that is 0x08 and then
        // 0x08 + 0x04 = 0x0C.
        QTest::newRow("0 then 1") << 0 << 1 << quint8(0x01) << quint8(0x03);
        QTest::newRow("1 then 0") << 1 << 0 << quint8(0x02) << quint8(0x03);
        QTest::newRow("3 then 2") << 3 << 2 << quint8(0x08) << quint8(0x0C);
    }

    void passageRaisesBothInputsInTurn()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(quint8, firstOnly);
        QFETCH(quint8, both);
        constexpr int gapMs = 60;
        constexpr int holdMs = 80;
        // Polling every 5 ms leaves room for about 12 samples in the 60 ms gap and 16 in the 80 ms
        // hold, so a few slow answers do not hide a state.
        constexpr int pollMs = 5;
        connectTo(12);
        m_client->startPolling(pollMs);
        // At least one sample must show the idle state before the passage begins, or changes[0]
        // would not be 0.
        QVERIFY(QTest::qWaitFor([this] { return !m_client->samples.empty(); }));
        m_terminal->passage(first, second, gapMs, holdMs);
        QTRY_VERIFY(stateChanges(m_client->samples).size() >= 4);
        m_client->stopPolling();

        const std::vector<PollClient::Sample> changes = stateChanges(m_client->samples);
        QCOMPARE(changes.size(), size_t(4));
        QCOMPARE(changes[0].bits, quint8(0));
        QCOMPARE(changes[1].bits, firstOnly);
        QCOMPARE(changes[2].bits, both);
        // The state goes from both inputs straight to none. If one input fell noticeably earlier,
        // a poll would see it alone and this entry would not be 0.
        QCOMPARE(changes[3].bits, quint8(0));
        // Answers arrive late by a varying amount, so only a clearly early change counts as wrong.
        QVERIFY2(changes[2].atMs - changes[1].atMs >= gapMs / 2, "second input rose too soon");
        QVERIFY2(changes[3].atMs - changes[2].atMs >= holdMs / 2, "inputs fell too soon");
        QCOMPARE(m_terminal->inputByte(), quint8(0));
    }

    void passageTellsWhenItHasFallen()
    {
        // This terminal never listens: a passage runs on the event loop and needs no connection.
        SimulatedTerminal terminal(address(13));
        bool fallen = false;
        terminal.passage(2, 3, 10, 10, [&] {
            fallen = true;
            QCOMPARE(terminal.inputByte(), quint8(0));
        });
        // The first input rises inside the passage() call itself, before the event loop runs
        // again, so input 2 already shows as 0x04. The callback above comes only after both inputs
        // have fallen.
        QCOMPARE(terminal.inputByte(), quint8(0x04));
        QTRY_VERIFY(fallen);
    }
};

// Runs the tests with a QCoreApplication, which gives sockets and timers their event loop without
// a display. The moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSimulatedTerminal)
#include "tst_simulatedterminal.moc"
