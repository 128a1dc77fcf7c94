/*
 * Exercises the main window as a user meets it: menu entries, terminal settings, timed
 * synchronisation, floor display and status window. Tests that need a live connection build a
 * ConnectedStation, which serves the first terminal with a simulator and waits until its link is
 * online; the others construct a MainWindow directly and call startUp() only where the station has
 * to run. Actions and widgets are looked up by object name, so those names are part of what is
 * checked. Results that come through the network, the database or another process are awaited with
 * QTRY macros or signal spies, while plain checks demand an effect before the triggering call
 * returns.
 */
#include "core/counting/CountingStation.h"
#include "core/offline/Synchronizer.h"
#include "core/storage/Database.h"
#include "station/DeleteDialog.h"
#include "station/MainWindow.h"
#include "station/StatusWindow.h"
#include "station/TerminalWindow.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/TerminalFixture.h"
#include "tests/support/UiTestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"
#include "ui/Twips.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>

namespace {

// Sets up two terminals, of which only the second has a name. The extra text is appended behind
// [Sabotage], so it has to open its own section.
void writeSettings(const TempProgramDir& dir, const QByteArray& extra = QByteArray())
{
    dir.write(QStringLiteral("einstellung.ini"), "[Verbindung]\r\nAnzahl=2\r\nAdresse0=127.0.8.1\r\n"
                                                 "Adresse1=127.0.8.2\r\n[Namenszuweisungen]\r\nIPName1=Hof\r\n"
                                                 "[Sabotage]\r\nisOn=False\r\n" +
                                                     extra);
}

// A started station whose first terminal is served and connected.
struct ConnectedStation {
    // The order matters: the settings must be on disk and the simulator listening before startUp()
    // reads the one and connects to the other.
    explicit ConnectedStation(const QByteArray& extraSettings = QByteArray())
    {
        writeSettings(dir, extraSettings);
        QVERIFY(first.listen());
        QVERIFY(window.startUp());
        QTRY_VERIFY(window.device(0)->link().isOnline());
    }

    // Members are built in this order and destroyed in reverse, so the window goes first, while
    // the simulator and the program directory still exist.
    TempProgramDir dir;
    SimulatedTerminal first{QHostAddress(QStringLiteral("127.0.8.1"))};
    MainWindow window;
};

QAction* action(const MainWindow& window, const char* name)
{
    return window.findChild<QAction*>(QLatin1String(name));
}

} // namespace

class TestFormMain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void menuEntriesCarryTheirCaptions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        const QList<QPair<const char*, const char*>> entries = {
            {"mnuoptionen", "&Allgemeine Optionen"},
            {"mnuetage", "&Etagenzählung Optionen"},
            {"mnuReset", "&Zählperiode festlegen"},
            {"mnuein", "Statistik &einsehen"},
            {"mnuclear", "Statistik &löschen"},
            {"mnuDbKopieren", "&Datensätze kopieren"},
            {"mnumerge", "&Statistik Datenbanken zusammenfügen"},
            {"mnusab2", "Sabotage Optionen"},
            {"mnusabtab", "Sabotage Tabelle anzeigen"},
            {"mnuconv", "&Datenbank nach txt konvertieren "},
            {"mnubsp", "&Beispiel Eintrag in DB vornehmen (TEST)"},
            {"mnusynch", "Synchronisations- Uhrzeit festlegen"},
            {"mnuk1", "Tallero Nr. 1"},
            {"mnuk2", "Tallero Nr. 2"},
            {"mnuoffline", "Offline Datenbank verwalten"},
            {"mnuinfo", "&?"},
            {"mnuopt", "Optionen"},
            {"mnustat", "Statistik"},
            {"mnusab", "Sabotage Funktionen"},
            {"mnuoff", "Offline Funktionen"},
            {"mnuabglich", "Datenbanken synchronisieren (offline <-> intern)"},
        };
        // The captions contain umlauts and are therefore converted from UTF-8; the object names
        // are plain ASCII and also serve as row names.
        for (const auto& [name, caption] : entries)
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(caption);
    }
    void menuEntriesCarryTheirCaptions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        // The menu has to be complete after construction alone, as startUp() is not called here.
        MainWindow window;
        QAction* entry = window.findChild<QAction*>(name);
        QVERIFY2(entry, qPrintable(name));
        QCOMPARE(entry->text(), caption);
    }

    void testEntryFlashesAndRecordsOnTheSecondTerminal()
    {
        TempProgramDir dir;
        writeSettings(dir);
        SimulatedTerminal first(QHostAddress(QStringLiteral("127.0.8.1")));
        SimulatedTerminal second(QHostAddress(QStringLiteral("127.0.8.2")));
        // Both simulators listen, so the check that the first one received nothing means that the
        // command went past it and not that it was unreachable.
        QVERIFY(first.listen() && second.listen());
        MainWindow window;
        QVERIFY(window.startUp());
        QTRY_VERIFY(window.device(1)->link().isOnline());
        action(window, "mnubsp")->trigger();
        // The length is given because the second byte is zero; without it the array would end
        // after the first byte.
        QTRY_COMPARE(second.receivedCommands(), QByteArray("\x79\x00", 2));
        QCOMPARE(first.receivedCommands(), QByteArray());
        // The command sent to the terminal is one half of the entry, the counted passage the
        // other. The label is awaited separately because it shows the total as text.
        QTRY_COMPARE(window.device(1)->link().dayTotal(0), 1);
        QTRY_VERIFY(window.device(1)
                        ->findChild<QLabel*>(QStringLiteral("lblStatus_0"))
                        ->text()
                        .startsWith(QStringLiteral("Kunden gezählt      1\n")));
    }

    void testEntryWithOneTerminalDoesNothing()
    {
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), "[Verbindung]\r\nAnzahl=1\r\nAdresse0=127.0.8.1\r\n");
        MainWindow window;
        QVERIFY(window.startUp());
        // The entry works on the second terminal, device(1), which does not exist with Anzahl=1.
        // The table must then stay empty.
        action(window, "mnubsp")->trigger();
        // A connection of its own under another name, read-only, so that looking at the table
        // cannot disturb the station's connection.
        OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("check"), OpenMode::ReadOnly);
        QSqlQuery rows(opened.db);
        QVERIFY(rows.exec(QStringLiteral("SELECT COUNT(*) FROM tblstatistik")) && rows.next());
        QCOMPARE(rows.value(0).toInt(), 0);
        // Query and database handle are let go before the connection is closed by name, since Qt
        // expects neither to be in use when a connection is removed.
        rows = QSqlQuery();
        opened.db = QSqlDatabase();
        closeDatabase(QStringLiteral("check"));
    }

    void terminalSettingsOpenFromTheTerminalAndCancelReconnects()
    {
        ConnectedStation station;
        MainWindow& window = station.window;
        QTest::mouseClick(window.device(0)->findChild<QPushButton*>(QStringLiteral("btnOptions")), Qt::LeftButton);
        // Checked without waiting: the link must already be down when the click returns. Coming
        // back online takes the event loop, hence the QTRY after the dialog is left.
        QVERIFY(!window.device(0)->link().isOnline());
        auto* dialog = window.findChild<QWidget*>(QStringLiteral("formDeviceEinstellungen"));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("lokale Einstellungen für Zähler 0"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        QTRY_VERIFY(window.device(0)->link().isOnline());
    }

    // The counterpart to cancelling: OK must reconnect too, and the new name has to reach both the
    // running link and the settings file. The first terminal is index 0, so its key is IPName0,
    // which writeSettings() does not set.
    void terminalSettingsSavedWithOkReconnectUnderTheNewName()
    {
        ConnectedStation station;
        MainWindow& window = station.window;
        QTest::mouseClick(window.device(0)->findChild<QPushButton*>(QStringLiteral("btnOptions")), Qt::LeftButton);
        QVERIFY(!window.device(0)->link().isOnline());
        auto* dialog = control<QWidget>(&window, "formDeviceEinstellungen");
        QVERIFY(dialog->isVisible());
        control<QLineEdit>(dialog, "iname")->setText(QStringLiteral("Südtür"));
        QTest::mouseClick(control<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QTRY_VERIFY(window.device(0)->link().isOnline());
        QCOMPARE(window.device(0)->link().terminalName(), QStringLiteral("Südtür"));
        QCOMPARE(ReadINI(settingsFile(), QStringLiteral("Namenszuweisungen"), QStringLiteral("IPName0"), QString()),
                 QStringLiteral("Südtür"));
    }

    // A terminal whose FTP server does not answer is never blind for its synchronisation.
    void aTerminalWithoutFtpGoesOnPollingThroughItsSynchronisation()
    {
        MessageBoxRecorder boxes;
        ConnectedStation station("[FTPZugang]\r\nPort=9\r\n");
        TerminalLink& link = station.window.device(0)->link();
        Synchronizer& synchronizer = station.window.station().synchronizer();
        // Both spies are in place before the timer is started, so that no signal can be missed.
        QSignalSpy exchanges(&synchronizer, &Synchronizer::exchangeStarted);
        QSignalSpy finished(&synchronizer, &Synchronizer::finished);
        auto* synchronize = link.findChild<QTimer*>(QStringLiteral("tmrSynchronize"));
        auto* poll = link.findChild<QTimer*>(QStringLiteral("tmrZaehler"));
        // Restarting the timer with 10 ms brings the synchronisation on at once instead of at its
        // normal time.
        synchronize->start(10);
        QVERIFY(finished.wait(15000));
        // The synchronisation finishes without an exchange having started, so there was never a
        // reason to pause the polling.
        QCOMPARE(exchanges.size(), 0);
        QVERIFY(poll->isActive());
    }

    // Polling stops while the terminal's own FTP exchange runs and goes on afterwards.
    void timedSynchronisationResumesPollingAfterwards()
    {
        MessageBoxRecorder boxes;
        FtpTestServer ftp;
        FtpTestServer::Options options;
        options.host = QStringLiteral("127.0.8.1");
        // The server has to run before the settings are written, because they carry the port it
        // reports. It uses the host of the first terminal, since the exchange goes to the
        // terminal's own address.
        QVERIFY(ftp.start(options));
        ftp.write(QStringLiteral("clog.txt"), "24.03.2008 14:00     25     30\r\n");
        ConnectedStation station("[FTPZugang]\r\nPort=" + QByteArray::number(ftp.port()) + "\r\n");
        TerminalLink& link = station.window.device(0)->link();
        Synchronizer& synchronizer = station.window.station().synchronizer();
        auto* synchronize = link.findChild<QTimer*>(QStringLiteral("tmrSynchronize"));
        auto* poll = link.findChild<QTimer*>(QStringLiteral("tmrZaehler"));
        bool pausedDuringExchange = false;
        // Samples the poll timer at the moment the exchange starts. Looking only at the end would
        // not show the pause, as polling is running again by then.
        connect(&synchronizer, &Synchronizer::exchangeStarted, poll, [&] { pausedDuringExchange = !poll->isActive(); });
        QSignalSpy finished(&synchronizer, &Synchronizer::finished);
        // Stops the 10 ms timer at the first request, so that it does not ask for further
        // synchronisations while this one runs.
        connect(&link, &TerminalLink::synchronizationWanted, synchronize, &QTimer::stop);
        synchronize->start(10);
        QVERIFY(finished.wait(30000));
        QVERIFY(pausedDuringExchange);
        QVERIFY(poll->isActive());
        // The log placed on the server above is gone after the exchange, which shows that the
        // exchange really took place.
        QVERIFY(!ftp.exists(QStringLiteral("clog.txt")));
    }

    void offlineManagementWaitsForARunningSynchronisation()
    {
        // An FTP server that accepts and never greets keeps the synchronisation running.
        QTcpServer silentFtp;
        // No port is named, so the system picks a free one, which then goes into the settings
        // below.
        QVERIFY(silentFtp.listen(QHostAddress(QStringLiteral("127.0.8.1"))));
        MessageBoxRecorder boxes;
        ConnectedStation station("[FTPZugang]\r\nPort=" + QByteArray::number(silentFtp.serverPort()) + "\r\n");
        TerminalLink& link = station.window.device(0)->link();
        auto* synchronize = link.findChild<QTimer*>(QStringLiteral("tmrSynchronize"));
        connect(&link, &TerminalLink::synchronizationWanted, synchronize, &QTimer::stop);
        synchronize->start(10);
        // A pending connection proves that the synchronisation has reached the server. Triggering
        // the entry earlier could find nothing running.
        QTRY_VERIFY(silentFtp.hasPendingConnections());
        action(station.window, "mnuoffline")->trigger();
        // The entry is refused with a single message, and the window for offline management is not
        // even created.
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY(
            boxes.texts().first().startsWith(QStringLiteral("Die Synchronisation mit einem Terminal läuft gerade.")));
        QVERIFY(!station.window.findChild<QWidget*>(QStringLiteral("formOffline")));
    }

    // Each row gives the action, the object name of the window it opens, and whether the terminal
    // links have to go down for it. Copying days and merging leave them up.
    void entriesDisconnectOnlyWhereTheyMust_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("disconnects");
        QTest::newRow("delete") << "mnuclear"
                                << "formLoeschen" << true;
        QTest::newRow("copy days") << "mnuDbKopieren"
                                   << "formCopyDB" << false;
        QTest::newRow("merge") << "mnumerge"
                               << "formMergeStat" << false;
        QTest::newRow("text export") << "mnuconv"
                                     << "formConvert" << true;
        // The program directory holds no statistik program here, so the entry opens the built-in
        // window. With the program present it is started instead, as
        // statistikIsStartedFromTheProgramDirectory() shows.
        QTest::newRow("statistics view without statistik") << "mnuein"
                                                           << "formStatistik" << true;
        QTest::newRow("synchronisation time") << "mnusynch"
                                              << "formOptions" << true;
        QTest::newRow("offline management") << "mnuoffline"
                                            << "formOffline" << true;
    }
    void entriesDisconnectOnlyWhereTheyMust()
    {
        QFETCH(QString, entry);
        QFETCH(QString, window);
        QFETCH(bool, disconnects);
        ConnectedStation station;
        station.window.findChild<QAction*>(entry)->trigger();
        // ConnectedStation guarantees that the link was online before, so an offline link here is
        // the work of the entry.
        QCOMPARE(station.window.device(0)->link().isOnline(), !disconnects);
        QVERIFY(station.window.findChild<QWidget*>(window)->isVisible());
    }

    void deletingDaysEndsTheStationWithItsEndEvent()
    {
        TempProgramDir dir;
        // Without terminals there is nothing to connect to, and the test is left with the end of
        // the program alone.
        dir.write(QStringLiteral("einstellung.ini"), "[Verbindung]\r\nAnzahl=0\r\n");
        MainWindow station;
        QVERIFY(station.startUp());
        station.show();
        action(station, "mnuclear")->trigger();
        auto* dialog = station.findChild<DeleteDialog*>();
        // Emits the dialog's signal directly, so the way to the program's end is tested without
        // deleting any days.
        Q_EMIT dialog->programEndRequested();
        QTRY_VERIFY(!station.isVisible());
        QSqlQuery events(QSqlDatabase::database(stationConnectionName));
        // The newest row comes first, so the single next() reads the last event recorded. The
        // window is only hidden at this point and the object still alive, so the station's
        // connection can still be used.
        QVERIFY(events.exec(QStringLiteral("SELECT Grund FROM tblSabotage ORDER BY rowid DESC")) && events.next());
        QCOMPARE(events.value(0).toString(), QStringLiteral("Programmende"));
    }

    void aboutBoxNamesTheVersion()
    {
        MessageBoxRecorder boxes;
        MainWindow window;
        action(window, "mnuinfo")->trigger();
        QCOMPARE(boxes.shown().size(), 1);
        // The box title leaves the version out, while the window title carries it, so both are
        // compared in full.
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Tallero Terminal-Steuerung"));
        QVERIFY(boxes.texts().first().startsWith(QStringLiteral("Tallero Programmversion: 7.0\r\r")));
        QCOMPARE(window.windowTitle(), QStringLiteral("Tallero Terminal-Steuerung Version 7.0"));
    }

    void floorDisplayFollowsTheDayTotals()
    {
        TempProgramDir dir;
        // Only a terminal counting onto the floor is assigned and none counting off it, so the
        // occupancy equals the IN1 total of the second terminal.
        writeSettings(dir, "[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=1\r\netagenZaehler10=127.0.8.2\r\n"
                           "[Verbindung]\r\nAnzahlEinheiten1=1\r\n");
        MainWindow window;
        QVERIFY(window.startUp());
        auto* floor1 = window.findChild<QLineEdit*>(QStringLiteral("txtEtage_0"));
        QVERIFY(floor1);
        // Shown once the day totals are read.
        QTRY_COMPARE(floor1->text(), QStringLiteral("0"));
        // Below the terminal windows, and never above 3600 twips.
        const int displayTop = window.findChild<QWidget*>(QStringLiteral("formZaehlerDisplay"))->parentWidget()->y();
        QVERIFY(displayTop >= twipsToPixels(3600));
        QVERIFY(displayTop > window.device(0)->parentWidget()->geometry().bottom());
        TerminalLink& second = window.device(1)->link();
        // No simulator runs in this test: the passages are entered at the link itself, and two of
        // them must turn the 0 into 2.
        second.recordPassage(QStringLiteral("IN1"));
        second.recordPassage(QStringLiteral("IN1"));
        second.setInputStatus(0, TerminalLink::InputStatus::Online);
        QTRY_COMPARE(floor1->text(), QStringLiteral("2"));
    }

    void statistikIsStartedFromTheProgramDirectory()
    {
        TempProgramDir dir;
        // The script leaves a file behind as its trace. It finds the directory through
        // TALLERO_HOME, so the test also fails if that variable does not reach the started
        // program.
        dir.write(QStringLiteral("statistik"), "#!/bin/sh\necho started > \"$TALLERO_HOME/started.txt\"\n");
        // The system runs a script only with execute permission, so the owner's is set explicitly.
        QFile(dir.file(QStringLiteral("statistik")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        MainWindow window;
        action(window, "mnuein")->trigger();
        // The program runs as a separate process, so its file may appear some time after the
        // action returns.
        QTRY_VERIFY(QFile::exists(dir.file(QStringLiteral("started.txt"))));
    }

    void statusWindowRemembersItsPlaceAndTogglesTheMainWindow()
    {
        TempProgramDir dir;
        MainWindow window;
        window.show();
        // Nothing has been stored in the new directory yet, so this is the default position.
        QCOMPARE(statusWindowPositionTwips(), QPoint(600, 600));
        action(window, "mnustatus")->trigger();
        auto* status = StatusWindow::instance();
        QVERIFY(status);
        QVERIFY(status->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(status->windowFlags() & Qt::FramelessWindowHint);
        auto* box = status->findChild<QLabel*>(QStringLiteral("status2_1"));
        // Press and release at the same point do not move the window, but the release must still
        // store its position. The settings hold twips, hence the conversion from pixels.
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(ReadINI(settingsFile(), QStringLiteral("FensterPosition"), QStringLiteral("LeftPos"), QString()),
                 QString::number(pixelsToTwips(status->x())));
        QCOMPARE(ReadINI(settingsFile(), QStringLiteral("FensterPosition"), QStringLiteral("TopPos"), QString()),
                 QString::number(pixelsToTwips(status->y())));
        // The double-click works as a toggle: the first, on one label, hides the main window, and
        // the second, on another label, brings it back.
        QTest::mouseDClick(box, Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QTest::mouseDClick(status->findChild<QLabel*>(QStringLiteral("Label1")), Qt::LeftButton);
        QVERIFY(window.isVisible());
        status->close();
    }
};

QTEST_MAIN(TestFormMain)
#include "tst_MainWindow.moc"
