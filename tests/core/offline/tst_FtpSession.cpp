/*
 * Runs the FTP session against small servers on the loopback address. An operation such as GetFile
 * only starts the work and tells whether it was started; the outcome comes later with the finished
 * signal, so the tests wait for it in the event loop. Messages leave the session in two ways: as
 * status texts through a signal, or as boxes through the prompt given to the constructor, where a
 * null prompt stands for a run without a user. After a failure the answer to the box, or the lack
 * of a prompt, decides whether the session stays open. The last tests need no connection and check
 * the reading of settings and listing lines.
 */
#include "tests/support/OfflineTestSupport.h"
#include "tests/support/RecordingPrompt.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

// The length is given because the second part contains a zero byte, at which the constructor would
// otherwise stop. The bytes above 0x7f, the control characters and the line ends would show up a
// transfer in text mode.
const QByteArray binaryLog = QByteArray("24.03.2008 14:00     25     30\r\n") + QByteArray("\xff\x00\x1a\r\nend", 8);

// Sets the port alone, as the test server picks its own; user, password and timeout keep their
// defaults.
FtpSettings settingsFor(int port)
{
    FtpSettings settings;
    settings.port = port;
    return settings;
}

// Starts one operation and waits for its end; the operation's success.
bool finishes(FtpSession& session, const std::function<bool()>& call, int timeoutMs = 30000)
{
    // The spy must exist before the call, so that no signal is missed. If the call returns false,
    // nothing was started and there is nothing to wait for.
    QSignalSpy spy(&session, &FtpSession::finished);
    if (!call())
        return false;
    // Waiting runs the event loop, which the session needs to get on. A timeout also gives false,
    // just like a refused operation, so tests that expect a failure look at the messages as well.
    if (!spy.wait(timeoutMs)) {
        qWarning("the FTP operation did not finish");
        return false;
    }
    return spy.first().at(1).toBool();
}

// Collects the texts sent while work runs. The connection is cut before returning because the
// lambda writes into a local list.
QStringList statusTexts(FtpSession& session, const std::function<void()>& work)
{
    QStringList texts;
    const auto connection =
        QObject::connect(&session, &FtpSession::statusChanged, &session, [&](const QString& text) { texts << text; });
    work();
    QObject::disconnect(connection);
    return texts;
}

} // namespace

class TestFtpSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transfersInActiveModeAndBinary()
    {
        TempProgramDir dir;
        RecordingPrompt boxes;
        FtpTestServer server;
        QVERIFY(server.start());
        server.write(QStringLiteral("clog.txt"), binaryLog);
        // The download has to replace this file completely, not add to it or stop at it.
        dir.write(QStringLiteral("clog.txt"), "an older local copy");
        QObject owner;
        FtpSession session(settingsFor(server.port()), &boxes);

        QStringList status;
        connect(&session, &FtpSession::statusChanged, &owner, [&](const QString& text) { status << text; });
        QVERIFY(finishes(session, [&] { return session.connect_ip(QStringLiteral("127.0.0.1")); }));
        QVERIFY(session.bActiveSession());
        QCOMPARE(session.address(), QStringLiteral("127.0.0.1"));

        QVERIFY(finishes(session, [&] { return session.GetFile(QStringLiteral("clog.txt")); }));
        QCOMPARE(dir.read(QStringLiteral("clog.txt")), binaryLog);

        // The upload differs from the file on the server, so the check below can't pass on the old
        // content.
        const QByteArray changed = binaryLog + "\r\n\x80 more";
        dir.write(QStringLiteral("clog.txt"), changed);
        QVERIFY(finishes(session, [&] { return session.PutFile(QStringLiteral("clog.txt")); }));
        QCOMPARE(server.read(QStringLiteral("clog.txt")), changed);

        QVERIFY(finishes(session, [&] { return session.ListDirectory(); }));
        const QString entry = QStringLiteral("clog.txt  ") + QString::number(changed.size()) + QStringLiteral("\r\n");
        QCOMPARE(session.directoryText(), entry);
        QVERIFY(finishes(session, [&] { return session.ListDirectory(); }));
        // A second listing is added to the first; the text only becomes empty again through
        // ClearDirectory().
        QCOMPARE(session.directoryText(), entry + entry);
        session.ClearDirectory();
        QCOMPARE(session.directoryText(), QString());

        QVERIFY(finishes(session, [&] { return session.DeleteFile(QStringLiteral("clog.txt")); }));
        QVERIFY(!server.exists(QStringLiteral("clog.txt")));

        // Six operations leave three texts: connecting and listings with entries say nothing here.
        QCOMPARE(status, QStringList({QStringLiteral("Datei erfolgreich geladen"),
                                      QStringLiteral("erfolgreich abgeschlossen !"),
                                      QStringLiteral("Log Datei gelöscht ...")}));
        QVERIFY(boxes.shown().isEmpty());
        const QStringList commands = server.commands();
        // In active mode the client names the address for the data connection, with EPRT or the
        // older PORT, and either will do. PASV or EPSV would mean that the passive mode was used.
        QVERIFY(commands.contains(QStringLiteral("EPRT")) || commands.contains(QStringLiteral("PORT")));
        QVERIFY(!commands.contains(QStringLiteral("PASV")));
        QVERIFY(!commands.contains(QStringLiteral("EPSV")));
        QVERIFY(commands.contains(QStringLiteral("TYPE")));
        QCOMPARE(commands.count(QStringLiteral("USER")), 1); // one connection serves the whole session
    }

    void secondAddressKeepsTheFirstTerminal()
    {
        TempProgramDir dir;
        FtpTestServer first;
        QVERIFY(first.start());
        FtpTestServer::Options secondOptions;
        // Both servers share one port because the session's settings hold only one. The address
        // alone tells them apart.
        secondOptions.host = QStringLiteral("127.0.0.2");
        secondOptions.port = first.port();
        FtpTestServer second;
        QVERIFY(second.start(secondOptions));
        first.write(QStringLiteral("clog.txt"), "first terminal\r\n");
        second.write(QStringLiteral("clog.txt"), "second terminal\r\n");
        FtpSession session(settingsFor(first.port()), nullptr);

        QVERIFY(finishes(session, [&] { return session.connect_ip(QStringLiteral("127.0.0.1")); }));
        // The call is turned down at once, and the session goes on with the first terminal.
        QVERIFY(!session.connect_ip(QStringLiteral("127.0.0.2")));
        QVERIFY(finishes(session, [&] { return session.GetFile(QStringLiteral("clog.txt")); }));
        QCOMPARE(dir.read(QStringLiteral("clog.txt")), QByteArray("first terminal\r\n"));
        // Not even a login may reach the second server.
        QVERIFY(second.commands().isEmpty());
    }

    void putFileWithoutConnectionDoesNothing()
    {
        TempProgramDir dir;
        RecordingPrompt boxes;
        FtpTestServer server;
        QVERIFY(server.start());
        dir.write(QStringLiteral("clog.txt"), "local\r\n");
        FtpSession session(settingsFor(server.port()), &boxes);
        QSignalSpy finished(&session, &FtpSession::finished);

        QVERIFY(!session.PutFile(QStringLiteral("clog.txt")));
        // Gives a late signal or box time to appear before the checks that there is none.
        QTest::qWait(200);
        QCOMPARE(finished.count(), 0);
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(!server.exists(QStringLiteral("clog.txt")));
    }

    void emptyDirectoryIsNoError()
    {
        TempProgramDir dir;
        RecordingPrompt boxes;
        FtpTestServer server;
        QVERIFY(server.start());
        FtpSession session(settingsFor(server.port()), &boxes);
        QVERIFY(finishes(session, [&] { return session.connect_ip(QStringLiteral("127.0.0.1")); }));

        // The empty listing is reported as a status text. No box appears, and the connection stays
        // usable.
        const QStringList status =
            statusTexts(session, [&] { finishes(session, [&] { return session.ListDirectory(); }); });
        QCOMPARE(status, QStringList{QStringLiteral("Das Verzeichnis ist leer!")});
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(session.bActiveSession());
    }

    void refusalAsksWhetherToClose_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("No keeps the connection") << false;
        QTest::newRow("Yes closes connection and session") << true;
    }

    void refusalAsksWhetherToClose()
    {
        QFETCH(bool, close);
        TempProgramDir dir;
        // The prompt gives this answer to each question, so one test covers both ways through the
        // failure.
        RecordingPrompt boxes(close);
        FtpTestServer server;
        QVERIFY(server.start());
        server.write(QStringLiteral("other.txt"), "x");
        FtpSession session(settingsFor(server.port()), &boxes);
        QVERIFY(finishes(session, [&] { return session.connect_ip(QStringLiteral("127.0.0.1")); }));
        QVERIFY(finishes(session, [&] { return session.ListDirectory(); }));
        // The directory text is filled first, so that the check after Yes can show it being
        // cleared.
        QCOMPARE(session.directoryText(), QStringLiteral("other.txt  1\r\n"));

        QVERIFY(!finishes(session, [&] { return session.GetFile(QStringLiteral("clog.txt")); }));
        // A refusal by the server brings two boxes: first its own reply, then the question whether
        // to close.
        QCOMPARE(boxes.shown().size(), 2);
        const RecordingPrompt::Shown extended = boxes.shown().at(0);
        QVERIFY(extended.title.isEmpty());
        QVERIFY2(extended.text.startsWith(QStringLiteral("FtpGetFile Extd Err: 550 ")), qPrintable(extended.text));
        // Something has to follow the number, namely the server's own words.
        QVERIFY(extended.text.size() > QStringLiteral("FtpGetFile Extd Err: 550 ").size());
        const RecordingPrompt::Shown question = boxes.shown().at(1);
        QCOMPARE(question.title, QStringLiteral("Fehler !"));
        QCOMPARE(question.text, QStringLiteral("FtpGetFile Err: 12003\r\nVerbindung und Session schließen ?"));
        // A failed download must not leave an empty or partial file behind.
        QVERIFY(!QFile::exists(programFile(QStringLiteral("clog.txt"))));

        QCOMPARE(session.isOpen(), !close);
        QCOMPARE(session.bActiveSession(), !close);
        // After Yes the session is finished for good: its listing is gone, and it takes no new
        // connection.
        if (close) {
            QVERIFY(session.directoryText().isEmpty());
            QVERIFY(!session.connect_ip(QStringLiteral("127.0.0.1")));
            return;
        }
        // After No the same connection goes on working, and the earlier failure has no effect on
        // the next transfer.
        server.write(QStringLiteral("clog.txt"), "now there\r\n");
        QVERIFY(finishes(session, [&] { return session.GetFile(QStringLiteral("clog.txt")); }));
        QCOMPARE(dir.read(QStringLiteral("clog.txt")), QByteArray("now there\r\n"));
    }

    void unattendedFailureClosesTheSession()
    {
        TempProgramDir dir;
        RecordingPrompt boxes;
        FtpTestServer server;
        QVERIFY(server.start());
        FtpSession session(settingsFor(server.port()), nullptr);
        QVERIFY(finishes(session, [&] { return session.connect_ip(QStringLiteral("127.0.0.1")); }));

        // Without a prompt nobody can be asked. The failure becomes a status text that names the
        // failed call, and the session closes itself as if the answer had been Yes.
        const QStringList status = statusTexts(
            session, [&] { QVERIFY(!finishes(session, [&] { return session.GetFile(QStringLiteral("clog.txt")); })); });
        QCOMPARE(status, QStringList{QStringLiteral("Fehler beim Synchronisieren : FtpGetFile")});
        QVERIFY(!session.isOpen());
        QVERIFY(!session.bActiveSession());
        QVERIFY(!session.connect_ip(QStringLiteral("127.0.0.1")));
        QVERIFY(boxes.shown().isEmpty());
    }

    void wrongPasswordIsTheServersRefusal()
    {
        TempProgramDir dir;
        FtpTestServer server;
        QVERIFY(server.start());
        FtpSettings settings = settingsFor(server.port());
        settings.password = QStringLiteral("wrong");
        FtpSession session(settings, nullptr);

        // The refusal already shows when connecting, not with the first transfer. The inner
        // QVERIFY leaves only the lambda, and the checks below still run.
        const QStringList status = statusTexts(session, [&] {
            QVERIFY(!finishes(session, [&] { return session.connect_ip(QStringLiteral("127.0.0.1")); }));
        });
        QCOMPARE(status, QStringList{QStringLiteral("Fehler beim Synchronisieren : InternetConnect")});
        QVERIFY(!session.bActiveSession());
    }

    void unreachableServerIsReportedLater()
    {
        TempProgramDir dir;
        RecordingPrompt boxes(false);
        // Nothing listens on this port, so the connection is refused at once and no timeout is
        // needed.
        const int port = closedLoopbackPort();
        QVERIFY(port > 0);
        FtpSession session(settingsFor(port), &boxes);
        QSignalSpy finished(&session, &FtpSession::finished);

        // True only means that the attempt has begun; its failure arrives with the finished
        // signal.
        QVERIFY(session.connect_ip(QStringLiteral("127.0.0.1")));
        QCOMPARE(finished.count(), 0); // the call returns before the network answers
        QVERIFY(session.isBusy());
        QVERIFY(finished.wait(30000));
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("InternetConnect Err: 12029\r\nVerbindung und Session schließen ?")});
        QVERIFY(!session.bActiveSession());
        // The question was answered with No. The session object therefore stays open although it
        // has no active connection, which is why the two are asked separately.
        QVERIFY(session.isOpen());
    }

    void silentServerTimesOutWhileEventsRun()
    {
        TempProgramDir dir;
        RecordingPrompt boxes(true);
        QTcpServer silent; // accepts connections and never greets
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        FtpSettings settings = settingsFor(silent.serverPort());
        // Short enough for the session to give up long before the 30 seconds that finishes()
        // waits.
        settings.responseTimeoutSeconds = 2;
        QObject owner;
        FtpSession session(settings, &boxes);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, &owner, [&] { ++ticks; });
        ticker.start(50);

        QVERIFY(!finishes(session, [&] { return session.connect_ip(QStringLiteral("127.0.0.1")); }));
        // In two seconds a tick every 50 ms makes about 40. Five are enough to show that events
        // kept running, even on a slow machine.
        QVERIFY2(ticks >= 5, "the event loop stood still while the server kept silent");
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("InternetConnect Err: 12002\r\nVerbindung und Session schließen ?")});
        QVERIFY(!session.isOpen());
    }

    void closingCancelsAWaitingOperation()
    {
        TempProgramDir dir;
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        FtpSettings settings = settingsFor(silent.serverPort());
        // Longer than the limit of 60 seconds checked below, so a session that sat out its timeout
        // when closing would fail the test.
        settings.responseTimeoutSeconds = 120;
        QElapsedTimer elapsed;
        {
            FtpSession session(settings, nullptr);
            QVERIFY(session.connect_ip(QStringLiteral("127.0.0.1")));
            // Lets the operation reach the point where it waits for the greeting.
            QTest::qWait(300);
            // Started as the last step of the block, so it measures only the destructor of the
            // session.
            elapsed.start();
        }
        QVERIFY2(elapsed.elapsed() < 60000, "closing waited for the server's timeout");
    }

    void namesThatWouldChangeACommandAreRefused()
    {
        TempProgramDir dir;
        RecordingPrompt boxes(false);
        FtpTestServer server;
        QVERIFY(server.start());
        server.write(QStringLiteral("other.txt"), "keep\r\n");
        FtpSession session(settingsFor(server.port()), &boxes);

        // A path or a user name in the address would change the meaning of the URL. Both calls
        // fail, and as the prompt says No, the session can still connect properly afterwards.
        QVERIFY(!finishes(session, [&] { return session.connect_ip(QStringLiteral("127.0.0.1/other.txt")); }));
        QVERIFY(!finishes(session, [&] { return session.connect_ip(QStringLiteral("evil@127.0.0.1")); }));
        QVERIFY(finishes(session, [&] { return session.connect_ip(QStringLiteral("127.0.0.1")); }));
        // The line break would end the first command and make a second one out of the rest. The
        // next name would lead out of the directory.
        QVERIFY(!finishes(session, [&] { return session.DeleteFile(QStringLiteral("x\r\nDELE other.txt")); }));
        QVERIFY(!finishes(session, [&] { return session.GetFile(QStringLiteral("../other.txt")); }));

        QVERIFY(server.exists(QStringLiteral("other.txt")));
        // The name is refused before anything is sent, so not even its first half arrives as a
        // command.
        QVERIFY(!server.commands().contains(QStringLiteral("DELE")));
        // One box for each refused name. The box with the server's reply is missing, since the
        // server was never asked.
        QCOMPARE(boxes.texts(),
                 QStringList({QStringLiteral("InternetConnect Err: 87\r\nVerbindung und Session schließen ?"),
                              QStringLiteral("InternetConnect Err: 87\r\nVerbindung und Session schließen ?"),
                              QStringLiteral("FtpDeleteFile Err: 87\r\nVerbindung und Session schließen ?"),
                              QStringLiteral("FtpGetFile Err: 87\r\nVerbindung und Session schließen ?")}));
    }

    void settingsFromTheSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("port");
        QTest::newRow("defaults") << QByteArray() << "orvane"
                                  << "qoj" << 21;
        QTest::newRow("own values") << QByteArray("[FTPZugang]\r\nBenutzer=zaehler\r\nPasswort=geheim\r\nPort=2121\r\n")
                                    << "zaehler"
                                    << "geheim" << 2121;
        // 70000 is beyond the highest port, 65535. The default is taken in its place, and the
        // number is not cut to fit.
        QTest::newRow("unusable port") << QByteArray("[FTPZugang]\r\nPort=70000\r\n") << "orvane"
                                       << "qoj" << 21;
    }

    void settingsFromTheSettingsFile()
    {
        QFETCH(QByteArray, ini);
        TempProgramDir dir;
        // The row with the defaults writes an empty file, so it covers missing entries and not a
        // missing file.
        dir.write(QStringLiteral("einstellung.ini"), ini);
        const FtpSettings settings = loadFtpSettings(settingsFile());
        QTEST(settings.user, "user");
        QTEST(settings.password, "password");
        QTEST(settings.port, "port");
    }

    void listingLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint64>("size");
        QTest::newRow("unix") << "-rw-r--r--   1 root     root           33 Dec 13 14:26 clog.txt"
                              << "clog.txt" << quint64(33);
        // One column is missing here, and a year stands in place of the time, so fixed positions
        // from the left wouldn't do. The name contains a space and has to be kept whole.
        QTest::newRow("unix without group") << "-rw-r--r--   1 terminal   4096 Jan  2  2008 alt log.txt"
                                            << "alt log.txt" << quint64(4096);
        QTest::newRow("dos") << "03-24-08  02:00PM                  120 clog.txt"
                             << "clog.txt" << quint64(120);
        // The size column holds <DIR> and no number, which gives size 0.
        QTest::newRow("dos directory") << "03-24-08  02:00PM       <DIR>          logs"
                                       << "logs" << quint64(0);
        // A line in no known form is taken as a bare name with size 0 and isn't dropped.
        QTest::newRow("other") << "clog.txt"
                               << "clog.txt" << quint64(0);
    }

    void listingLines()
    {
        QFETCH(QString, line);
        const auto entry = parseListLine(line);
        // Checked first because reading name or size from an empty result is not allowed.
        QVERIFY(entry.has_value());
        QTEST(entry->name, "name");
        QTEST(entry->size, "size");
    }
};

QTEST_MAIN(TestFtpSession)
#include "tst_FtpSession.moc"
