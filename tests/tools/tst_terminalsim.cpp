/*
 * Runs the terminal-sim program as a child process and checks what can be seen from outside: its
 * listening line, exit code, error output, answers over TCP and written report. startSimulator()
 * returns after the listening line has been read, so a client may connect straight away. Script
 * commands go to the program's standard input, and their effect is observed by polling. cleanup()
 * ends a program that a test has left running.
 */
#include "tests/support/PollClient.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// This program's simulators live on 127.0.9.40 to 127.0.9.59.
QHostAddress address(int host)
{
    return QHostAddress(QStringLiteral("127.0.9.%1").arg(host));
}

QString simulatorProgram()
{
    // TEST_BIN_DIR has to be a string literal supplied by the build, because it is joined to the
    // program name at compile time.
    return QStringLiteral(TEST_BIN_DIR "/terminal-sim");
}

// Polls until the terminal answers with the expected byte (script commands act asynchronously).
bool answersWith(PollClient& client, quint8 expected)
{
    return QTest::qWaitFor(
        [&client, expected] {
            // Drops leftover bytes so that a late answer to an earlier poll is not taken for this
            // one. Each attempt sends a new poll and waits up to a second for it; attempts repeat
            // for about five seconds.
            client.socket.readAll();
            client.send("T");
            return client.waitForBytes(1, 1000) && client.socket.read(1) == QByteArray(1, char(expected));
        },
        5000);
}

// The total of a report with one "terminal input count" line per input; -1 when malformed.
qint64 reportTotal(const QByteArray& report, int terminals)
{
    const QList<QByteArray> lines = report.split('\n');
    // Two terminals need 2 * 4 = 8 lines, plus the empty element that split() leaves after the
    // final newline.
    if (lines.size() != terminals * 4 + 1 || !lines.last().isEmpty())
        return -1;
    qint64 total = 0;
    for (int line = 0; line < terminals * 4; ++line) {
        const QList<QByteArray> fields = lines.at(line).split(' ');
        bool ok = false;
        // With any number of fields other than three, ok stays false and the report counts as
        // malformed.
        const qint64 count = fields.size() == 3 ? fields.at(2).toLongLong(&ok) : -1;
        if (!ok || count < 0 || fields.at(0).toInt() != line / 4 || fields.at(1).toInt() != line % 4)
            return -1;
        total += count;
    }
    return total;
}

} // namespace

class TestTerminalSim : public QObject {
    Q_OBJECT

private:
    // Stays null in the test that expects the program to refuse its options, as that one runs its
    // own process.
    std::unique_ptr<QProcess> m_simulator;
    std::unique_ptr<TempProgramDir> m_dir;

    // Starts the program and waits for its listening line.
    void startSimulator(const QStringList& arguments, const QString& expectedLine)
    {
        m_simulator = std::make_unique<QProcess>();
        m_simulator->start(simulatorProgram(), arguments);
        QVERIFY2(m_simulator->waitForStarted(), qPrintable(m_simulator->errorString()));
        QVERIFY(m_simulator->waitForReadyRead(10000));
        // Output may arrive in pieces, and readLine() would return an incomplete line, so a whole
        // line has to be there first.
        QTRY_VERIFY(m_simulator->canReadLine());
        // Decoded as UTF-8 because the line for several terminals contains an ellipsis character.
        QCOMPARE(QString::fromUtf8(m_simulator->readLine()), expectedLine + QLatin1Char('\n'));
    }

    // The newline completes the command. write() only queues the data; it leaves when the event
    // loop or a wait function of the process runs.
    void command(const QByteArray& line) { m_simulator->write(line + '\n'); }

private Q_SLOTS:
    // Each test and each data row gets a new directory object, so a report from an earlier run
    // cannot be read by mistake.
    void init() { m_dir = std::make_unique<TempProgramDir>(); }

    void cleanup()
    {
        // Reached with a live process mainly when a check failed half way. Waiting after kill()
        // makes sure the program has ended before its QProcess and the report directory go away.
        if (m_simulator && m_simulator->state() != QProcess::NotRunning) {
            m_simulator->kill();
            m_simulator->waitForFinished();
        }
        m_simulator.reset();
        m_dir.reset();
    }

    void refusesUnusableOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("address outside loopback")
            << QStringList{QStringLiteral("--first-address"), QStringLiteral("10.0.0.1")};
        QTest::newRow("last terminal outside loopback")
            << QStringList{QStringLiteral("--terminals"), QStringLiteral("3"), QStringLiteral("--first-address"),
                           QStringLiteral("127.255.255.254")};
        QTest::newRow("IPv6 loopback") << QStringList{QStringLiteral("--first-address"), QStringLiteral("::1")};
        QTest::newRow("no terminals") << QStringList{QStringLiteral("--terminals"), QStringLiteral("0")};
        QTest::newRow("negative rate") << QStringList{QStringLiteral("--rate"), QStringLiteral("-1")};
    }

    void refusesUnusableOptions()
    {
        QFETCH(QStringList, arguments);
        QProcess simulator;
        simulator.start(simulatorProgram(), arguments);
        QVERIFY(simulator.waitForFinished(10000));
        // The exit code means something only after a normal exit, so that is checked first.
        QCOMPARE(simulator.exitStatus(), QProcess::NormalExit);
        QCOMPARE(simulator.exitCode(), 2);
        QVERIFY(!simulator.readAllStandardError().isEmpty());
        QVERIFY(!simulator.readAllStandardOutput().contains("listening"));
    }

    void carriesOutScriptCommands()
    {
        startSimulator({QStringLiteral("--terminals"), QStringLiteral("2"), QStringLiteral("--first-address"),
                        address(40).toString()},
                       QStringLiteral("listening on 127.0.9.40 … 127.0.9.41"));
        PollClient client;
        // The farm begins at host 40, so this is terminal 1, the index used in the commands below.
        QVERIFY(client.connectTo(address(41)));

        command("set 1 0x05");
        QVERIFY(answersWith(client, 0x05));
        // Values may be written in hexadecimal or decimal: 12 must arrive as 0x0C.
        command("set 1 12");
        QVERIFY(answersWith(client, 0x0C));

        // Commands run in order, so once the unasked text is here the terminal is silent.
        command("answer 1 off");
        // The text after the terminal number is sent as it stands, including the space.
        command("raw 1 3 x");
        QVERIFY(client.waitForBytes(3));
        QCOMPARE(client.socket.readAll(), QByteArray("3 x"));
        client.send("T");
        QTest::qWait(100);
        QCOMPARE(client.socket.bytesAvailable(), qint64(0));
        command("answer 1 on");
        QVERIFY(answersWith(client, 0x0C));

        // Clears inputs 2 and 3, left active by the earlier command, so that the passage alone
        // makes up the 0x03 and 0x00 awaited next.
        command("set 1 0");
        command("passage 1 0 1 150 150");
        QVERIFY(answersWith(client, 0x03));
        QVERIFY(answersWith(client, 0x00));

        command("bogus");
        command("set 7 1");
        QByteArray errors;
        // Error output can come in several pieces, so it is collected. Waiting for the later of
        // the two messages means the earlier one has been collected as well.
        QTRY_VERIFY((errors += m_simulator->readAllStandardError()).contains("no terminal 7"));
        QVERIFY2(errors.contains("unknown command: bogus"), errors.constData());

        command("drop 1");
        QVERIFY(client.waitForDisconnect());

        command("quit");
        QVERIFY(m_simulator->waitForFinished(5000));
        QCOMPARE(m_simulator->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_simulator->exitCode(), 0);
    }

    void writesTheReportWhenStopped_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<int>("host");
        // Each run has two terminals and takes two addresses, so the rows start at hosts 44 and 46
        // and do not overlap.
        QTest::newRow("SIGTERM") << int(SIGTERM) << 44;
        QTest::newRow("SIGINT") << int(SIGINT) << 46;
    }

    void writesTheReportWhenStopped()
    {
        QFETCH(int, signalNumber);
        QFETCH(int, host);
        const QString report = m_dir->file(QStringLiteral("report.txt"));
        startSimulator(
            {QStringLiteral("--terminals"), QStringLiteral("2"), QStringLiteral("--first-address"),
             address(host).toString(), QStringLiteral("--rate"), QStringLiteral("20"), QStringLiteral("--report"),
             report},
            QStringLiteral("listening on %1 … %2").arg(address(host).toString(), address(host + 1).toString()));
        // Gives the farm time to start some passages, since the total is required to be above
        // zero.
        QTest::qWait(300);
        QCOMPARE(::kill(pid_t(m_simulator->processId()), signalNumber), 0);
        QVERIFY(m_simulator->waitForFinished(5000));
        QCOMPARE(m_simulator->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_simulator->exitCode(), 0);
        // A malformed report gives -1, so this one check covers both the format and the presence
        // of counts.
        QVERIFY(reportTotal(m_dir->read(QStringLiteral("report.txt")), 2) > 0);
    }

    void endsAfterItsDurationWithExactCounts()
    {
        const QString report = m_dir->file(QStringLiteral("report.txt"));
        // No terminal count is given and the report is read as that of a single terminal, so this
        // also fixes the default.
        startSimulator({QStringLiteral("--first-address"), address(48).toString(), QStringLiteral("--rate"),
                        QStringLiteral("100"), QStringLiteral("--passages"), QStringLiteral("5"),
                        QStringLiteral("--independent"), QStringLiteral("--duration"), QStringLiteral("1"),
                        QStringLiteral("--report"), report},
                       QStringLiteral("listening on 127.0.9.48"));
        // Neither a command nor a signal is sent: the duration alone ends the program.
        QVERIFY(m_simulator->waitForFinished(10000));
        QCOMPARE(m_simulator->exitCode(), 0);
        // Five passages, each counted on both of its inputs.
        QCOMPARE(reportTotal(m_dir->read(QStringLiteral("report.txt")), 1), qint64(10));
    }
};

QTEST_GUILESS_MAIN(TestTerminalSim)
#include "tst_terminalsim.moc"
