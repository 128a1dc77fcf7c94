/*
 * Runs the service as a process against a simulated terminal and local mail and webhook receivers,
 * and checks that an incident is told once when it starts and once when it ends. Each test writes
 * its settings into a program directory of its own, waits for the API and the terminal link, then
 * causes an incident and cures it. What arrives at the receivers is the evidence; the terminal
 * test also reads the metrics. A regular stop of the service is told too, so each completed test
 * ends with three webhook messages.
 */
#include "core/settings/CentralSettings.h"
#include "tests/support/AlertReceivers.h"
#include "tests/support/PostgresTestServer.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QFile>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const QString apiBase = QStringLiteral("http://127.0.17.100:8470");

// One terminal "Nord" on 127.0.17.1. It is missed after 12 s (a link reconnects within 4 s); the
// other incidents are told after 3 s, and each ends after 3 s of calm.
void writeSettings(const TempProgramDir& dir, const AlertReceivers& receivers, int freeSpaceMegabytes = 1)
{
    // Minutes carry a decimal comma: 0,2 × 60 gives the 12 s limit and 0,05 × 60 gives 3 s. The
    // mail port and the webhook address come from the receivers, so these are started before the
    // settings are written.
    dir.write(QStringLiteral("einstellung.ini"),
              "[Verbindung]\r\nAnzahl=1\r\nAdresse0=127.0.17.1\r\n[Namenszuweisungen]\r\nIPName0=Nord\r\n"
              "[Dienst]\r\nAdresse=127.0.17.100\r\n"
              "[Benachrichtigung]\r\nFiliale=Nordstadt\r\nSmtpServer=127.0.0.1\r\nSmtpPort=" +
                  QByteArray::number(receivers.smtpPort()) +
                  "\r\nSmtpTls=0\r\nEmpfaenger=leitung@nord.example\r\nWebhookUrl=" + receivers.webhookUrl().toUtf8() +
                  "\r\nOfflineMinuten=0,2\r\nRuheMinuten=0,05\r\nZentraleMinuten=0,05\r\nFreierSpeicherMB=" +
                  QByteArray::number(freeSpaceMegabytes) + "\r\n");
}

// What reached both channels, as "art: titel" of the webhook and the mail's subject beside it.
QStringList told(const AlertReceivers& receivers)
{
    QStringList result;
    for (const AlertReceivers::Hook& hook : receivers.hooks())
        result << hook.body.value(QStringLiteral("art")).toString() + QStringLiteral(": ") +
                      hook.body.value(QStringLiteral("titel")).toString();
    return result;
}

QStringList subjects(const AlertReceivers& receivers)
{
    QStringList result;
    for (const AlertReceivers::Mail& mail : receivers.mails())
        result << mail.subject;
    return result;
}

// The terminal listens before the service starts, so that the first attempt to connect can already
// succeed. True means that the API answers and the terminal's input link is up; only then do the
// waiting times in the tests mean anything.
bool startCounting(ServiceProcess& service, SimulatedTerminal& terminal)
{
    if (!terminal.listen())
        return false;
    service.start();
    return service.waitForApi(apiBase) && QTest::qWaitFor([&] { return terminal.inputConnected(); }, 10000);
}

// One sample of the service's metrics; -1 when it is missing.
double metric(const QString& sample)
{
    const QString body = QString::fromUtf8(httpGet(apiBase + QStringLiteral("/metrics")).body);
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        // The blank after the sample ends the match, so a longer sample name with the same
        // beginning is passed over. Labels belong to the sample and must be given exactly as the
        // service prints them; the value starts one character behind it.
        if (line.startsWith(sample + QLatin1Char(' ')))
            return line.mid(sample.size() + 1).toDouble();
    }
    return -1;
}

const QString stopped = QStringLiteral("gestoert: Die Zählung wurde beendet (tallerod) – es wird nicht gezählt");

// A small file system of its own for a program directory, so that it can be filled.
class SmallDisk {
public:
    explicit SmallDisk(const QString& path) : m_path(QFile::encodeName(path))
    {
        // Without root the mount is not tried at all, and mounted() stays false so that the test
        // can skip. The mount hides whatever the directory held before, so files for the service
        // are written afterwards.
        m_mounted = ::geteuid() == 0 && ::mount("tallero-test", m_path.constData(), "tmpfs", 0, "size=24m") == 0;
    }
    ~SmallDisk()
    {
        // MNT_DETACH takes the mount out of the tree at once even if a file on it is still open; a
        // plain unmount would fail as busy.
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

} // namespace

class TestTallerodAlerts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Nothing while all is well; one message when the terminal has not counted for the limit, one
    // when it counts again; and the stop is told.
    void aTerminalOutageIsToldOnceAtItsStartAndOnceAtItsEnd()
    {
        AlertReceivers receivers;
        QVERIFY(receivers.start({}));
        TempProgramDir dir;
        writeSettings(dir, receivers);
        SimulatedTerminal terminal(QHostAddress(QStringLiteral("127.0.17.1")));
        ServiceProcess service(dir.path());
        QVERIFY(startCounting(service, terminal));
        terminal.passage(1, 0);
        // Twice the 3 s after which the other incidents are told, so a false alarm at the start
        // would have arrived by now.
        QTest::qWait(6000);
        QCOMPARE(told(receivers), QStringList());

        // Pulled briefly: shorter than the limit, nobody is bothered.
        terminal.close();
        // One second away plus up to 4 s to reconnect makes about 5 s, well below the limit of 12
        // s.
        QTest::qWait(1000);
        QVERIFY(terminal.listen());
        QTest::qWait(5000);
        QCOMPARE(told(receivers), QStringList());

        terminal.close();
        const QString outage = QStringLiteral("Terminal Nord (127.0.17.1) zählt nicht");
        QTRY_COMPARE_WITH_TIMEOUT(told(receivers), QStringList{QStringLiteral("gestoert: ") + outage}, 30000);
        // Longer than the 3 s of the other time limits: an outage that goes on must not be told
        // again.
        QTest::qWait(4000);
        QCOMPARE(receivers.hooks().size(), 1);
        const QString offlineSeconds =
            QStringLiteral("tallero_terminal_offline_seconds{index=\"0\",terminal=\"Nord\",address=\"127.0.17.1\"}");
        QVERIFY(metric(offlineSeconds) >= 12);
        QVERIFY(terminal.listen());
        QTRY_COMPARE_WITH_TIMEOUT(receivers.hooks().size(), 2, 30000);
        QCOMPARE(told(receivers).last(), QStringLiteral("wieder_in_ordnung: ") + outage);
        // Mail and webhook are separate channels, so the mails get a wait of their own before
        // their subjects are compared.
        QTRY_COMPARE_WITH_TIMEOUT(receivers.mails().size(), 2, 10000);
        QCOMPARE(subjects(receivers),
                 (QStringList{QStringLiteral("Tallero Nordstadt: ") + outage + " – gestört",
                              QStringLiteral("Tallero Nordstadt: ") + outage + " – wieder in Ordnung"}));

        QCOMPARE(metric(offlineSeconds), 0);
        // Outage and recovery make two. The metrics are read before the stop, which ends the API
        // and sends a third message.
        QCOMPARE(metric(QStringLiteral("tallero_alerts_sent_total{channel=\"webhook\"}")), 2);
        QCOMPARE(metric(QStringLiteral("tallero_alerts_failed_total{channel=\"email\"}")), 0);

        QCOMPARE(service.terminate(), 0);
        // Compared without waiting: the service must have delivered its last message on both
        // channels before its process ends.
        QCOMPARE(told(receivers).size(), 3);
        QCOMPARE(told(receivers).last(), stopped);
        QCOMPARE(receivers.mails().size(), 3);
    }

    void aFullDiskIsToldOnceAtItsStartAndOnceAtItsEnd()
    {
        AlertReceivers receivers;
        QVERIFY(receivers.start({}));
        TempProgramDir dir;
        // Declared after the directory and before the service, so on leaving the test the service
        // goes first, then the mount, then the directory beneath it.
        SmallDisk disk(dir.path());
        if (!disk.mounted())
            QSKIP("A file system of its own needs root (mount).");
        // The disk holds 24 MB and the limit is 12 MB. The filling of 16 MB leaves at most 8 MB
        // free, which is below the limit; removing it brings the free space back above.
        writeSettings(dir, receivers, 12);
        SimulatedTerminal terminal(QHostAddress(QStringLiteral("127.0.17.1")));
        ServiceProcess service(dir.path());
        QVERIFY(startCounting(service, terminal));
        QTest::qWait(4000);
        QCOMPARE(told(receivers), QStringList());

        dir.write(QStringLiteral("fuellung.bin"), QByteArray(16 * 1024 * 1024, 'x'));
        QTRY_COMPARE_WITH_TIMEOUT(receivers.hooks().size(), 1, 30000);
        QVERIFY(told(receivers)[0].startsWith(
            QStringLiteral("gestoert: Wenig freier Speicher im Programmverzeichnis %1").arg(dir.path())));
        QVERIFY(QFile::remove(dir.file(QStringLiteral("fuellung.bin"))));
        QTRY_COMPARE_WITH_TIMEOUT(receivers.hooks().size(), 2, 30000);
        QVERIFY(told(receivers)[1].startsWith(QStringLiteral("wieder_in_ordnung: Wenig freier Speicher")));
        QCOMPARE(service.terminate(), 0);
        QCOMPARE(told(receivers).size(), 3);
        QCOMPARE(receivers.mails().size(), 3);
    }

    void aStoppedUploadIsToldOnceAtItsStartAndOnceAtItsEnd()
    {
        PostgresTestServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        QVERIFY2(server.createUserAndDatabase(QStringLiteral("kette"), QStringLiteral("kettenpasswort"),
                                              QStringLiteral("kette")),
                 qPrintable(server.error()));
        // The user and the database are set up first and the server is then stopped, so the upload
        // fails only because nothing answers and can succeed once the server is back.
        QVERIFY(server.stop());
        AlertReceivers receivers;
        QVERIFY(receivers.start({}));
        TempProgramDir dir;
        writeSettings(dir, receivers);
        CentralSettings central;
        central.active = true;
        central.server = server.host();
        central.port = server.port();
        central.database = QStringLiteral("kette");
        central.user = QStringLiteral("kette");
        central.password = QStringLiteral("kettenpasswort");
        central.sslMode = QStringLiteral("disable");
        central.store = QStringLiteral("Nordstadt");
        // Adds the central's settings to the file written above, whose terminal and alert entries
        // must survive the save for the test to see anything.
        QVERIFY(central.save(dir.file(QStringLiteral("einstellung.ini"))));
        SimulatedTerminal terminal(QHostAddress(QStringLiteral("127.0.17.1")));
        ServiceProcess service(dir.path());
        QVERIFY(startCounting(service, terminal));

        const QString upload = QStringLiteral("Die Übertragung an die Zentrale stockt");
        QTRY_COMPARE_WITH_TIMEOUT(told(receivers), QStringList{QStringLiteral("gestoert: ") + upload}, 30000);
        // The settings file stays as it is, so the server has to come back at the host and port
        // stored there.
        QVERIFY(server.start());
        QTRY_COMPARE_WITH_TIMEOUT(receivers.hooks().size(), 2, 60000);
        QCOMPARE(told(receivers)[1], QStringLiteral("wieder_in_ordnung: ") + upload);
        QCOMPARE(service.terminate(), 0);
        QCOMPARE(told(receivers).size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestTallerodAlerts)
#include "tst_TallerodAlerts.moc"
