/*
 * Runs the synchronisation window against FTP servers on loopback addresses and checks what the
 * operator sees: title, address, status label and visibility. Each test builds the fixture first,
 * then a Synchronizer on its lookups, then the window on that Synchronizer, so they are destroyed
 * in reverse order. A run starts with connect_ip and is over once the window emits finished with
 * the address; the outcome is compared only after that. A successful run leaves the window hidden,
 * a failed one leaves it open with the failing step in its label.
 */
#include "core/offline/Synchronizer.h"
#include "station/SynchronizeWindow.h"
#include "tests/support/SynchronizerFixture.h"
#include "tests/support/UiTestSupport.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Serves as the address to connect to, the argument expected in finished and the first column of
// the expected rows.
const QString terminal = QStringLiteral("127.0.0.1");

// Depends on the object name Label1: renaming that label in the window breaks the lookup.
QString label(SynchronizeWindow& form)
{
    return form.findChild<QLabel*>(QStringLiteral("Label1"))->text();
}

// Starts a run and returns once it is over. showsWhyARunFailed expects the returned list to hold
// just the address that was started.
QStringList synchronise(SynchronizeWindow& form, const QString& address = terminal)
{
    return synchroniseAndWait(form, &SynchronizeWindow::connect_ip, address);
}

} // namespace

class TestFormSynchronize : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheRunAndHidesWhenDone()
    {
        SynchronizerFixture fixture;
        MessageBoxRecorder boxes;
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());
        SynchronizeWindow form(synchronizer);
        // The spy has to exist before connect_ip, or an early signal would be missed.
        QSignalSpy finished(&form, &SynchronizeWindow::finished);

        form.connect_ip(terminal);
        // The test does not enter the event loop itself before finished.wait, so these checks
        // catch the window in mid-run.
        QVERIFY(form.isVisible());
        QVERIFY(form.isRunning());
        QCOMPARE(form.windowTitle(), QStringLiteral("Synchronisation im Gang..."));
        QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("ipadd"))->text(), terminal);
        QCOMPARE(label(form), QStringLiteral("Bitte warten ..."));
        QVERIFY(finished.wait(30000));

        // The wait returns at the first signal; the size check rules out that the run had reported
        // its end twice by then.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toString(), terminal);
        // The one log line gives two rows, value 25 under IN1 and value 30 under OUT1.
        QCOMPARE(fixture.rows(),
                 QStringList({QStringLiteral("127.0.0.1|IN1|14=25"), QStringLiteral("127.0.0.1|OUT1|14=30")}));
        QCOMPARE(label(form), QStringLiteral("Log Datei gelöscht ..."));
        QVERIFY(!form.isVisible());
        QVERIFY(!form.isRunning());
        QVERIFY(boxes.shown().isEmpty());
    }

    void showsWhyARunFailed_data()
    {
        // Pairs the FTP command that the server refuses with the label text, which names the step
        // that failed.
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("text");
        QTest::newRow("download") << QStringLiteral("RETR")
                                  << QStringLiteral("Fehler beim Synchronisieren : FtpGetFile");
        QTest::newRow("delete") << QStringLiteral("DELE")
                                << QStringLiteral("Fehler beim Synchronisieren : FtpDeleteFile");
    }

    void showsWhyARunFailed()
    {
        QFETCH(QString, refused);
        SynchronizerFixture fixture;
        MessageBoxRecorder boxes;
        fixture.restart(0, refusing(refused));
        fixture.server().write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());
        SynchronizeWindow form(synchronizer);

        QCOMPARE(synchronise(form), QStringList{terminal});
        QTEST(label(form), "text");
        // Whichever step is refused, the log must remain on the terminal, so its counts can still
        // be fetched by a later run.
        QVERIFY(fixture.server().exists(QStringLiteral("clog.txt")));
        // The failure stays shown until the terminal's next run.
        QVERIFY(form.isVisible());
        QVERIFY(boxes.shown().isEmpty());
    }

    void unreachableTerminalEndsTheRunWithoutBlocking()
    {
        SynchronizerFixture fixture;
        MessageBoxRecorder boxes;
        // Nothing listens on this port, so the run already fails while connecting.
        fixture.setFtpPort(closedLoopbackPort());
        Synchronizer synchronizer(fixture.lookups());
        SynchronizeWindow form(synchronizer);
        QSignalSpy finished(&form, &SynchronizeWindow::finished);

        form.connect_ip(terminal);
        // The failure may not be reported from inside connect_ip: it has to arrive later, through
        // the event loop.
        QCOMPARE(finished.count(), 0);
        QVERIFY(form.isVisible());
        QVERIFY(finished.wait(30000));
        QCOMPARE(label(form), QStringLiteral("Fehler beim Synchronisieren : InternetConnect"));
        QVERIFY(fixture.rows().isEmpty());
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(form.isVisible());
    }

    // A failed terminal stays shown while another one's run comes and goes, until its own next
    // run succeeds.
    void aFailureStaysShownUntilTheTerminalsNextRun()
    {
        // The servers are numbered in the order of these addresses: 0 is the terminal that fails,
        // 1 the one that succeeds.
        SynchronizerFixture fixture({terminal, QStringLiteral("127.0.0.2")});
        MessageBoxRecorder boxes;
        fixture.restart(0, refusing(QStringLiteral("RETR")));
        fixture.server(0).write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        fixture.server(1).write(QStringLiteral("clog.txt"), crlfLines({exampleLine}));
        Synchronizer synchronizer(fixture.lookups());
        SynchronizeWindow form(synchronizer);
        auto* address = form.findChild<QLineEdit*>(QStringLiteral("ipadd"));

        synchronise(form);
        synchronise(form, QStringLiteral("127.0.0.2"));
        QVERIFY(form.isVisible());
        // The second run used another address, so the window has to return to the failed
        // terminal's address as well as its text.
        QCOMPARE(address->text(), terminal);
        QCOMPARE(label(form), QStringLiteral("Fehler beim Synchronisieren : FtpGetFile"));

        // Server 0 now accepts RETR. The log is not written again, so this run works on the
        // clog.txt left by the refused download.
        fixture.restart(0, FtpTestServer::Options());
        synchronise(form);
        QVERIFY(!form.isVisible());
        QCOMPARE(label(form), QStringLiteral("Log Datei gelöscht ..."));
    }
};

QTEST_MAIN(TestFormSynchronize)
#include "tst_SynchronizeWindow.moc"
