/*
 * Runs the station's main window on a temporary program directory and checks what it shows for
 * floor 1. start() fixes the clock, writes the settings and any history, and only then builds the
 * window; pass() lets people through a terminal and waits until the day total has followed. The
 * tests then read the floor's field, its colour and tooltip, the balanced label and the rows in
 * tblSabotage. Corrections and settings go through the real menu action and dialog, not straight
 * into the model. The last test works without start(): a separate service process counts and the
 * window only views.
 */
#include "core/counting/CountingStation.h"
#include "core/storage/Database.h"
#include "core/support/Clock.h"
#include "station/FloorDialog.h"
#include "station/MainWindow.h"
#include "station/TerminalWindow.h"
#include "tests/support/CountFixture.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Lies inside the counting day of 07:00 to 20:00 that floorSettings() writes, so passages recorded
// at this time belong to an open day.
const QDateTime morning(QDate(2026, 3, 2), QTime(10, 0));

// Terminal 1 (network.1) counts people onto floor 1 (IN1), terminal 2 (network.2) off it (OUT1),
// from 07:00 to 20:00; the status API on network.120, apart from other tests' stations.
QByteArray floorSettings(const QByteArray& etagen, const QByteArray& network = "127.0.16")
{
    // The caller's lines come last, directly under [Etagen], so they need no section header of
    // their own and each must end with \r\n. An empty argument leaves the section without keys,
    // which is how tests ask for the defaults.
    return "[Verbindung]\r\nAnzahl=2\r\nAdresse0=" + network + ".1\r\nAdresse1=" + network +
           ".2\r\nAnzahlEinheiten0=1\r\nAnzahlEinheiten1=1\r\n"
           "[Namenszuweisungen]\r\nIPName0=Eingang\r\nIPName1=Ausgang\r\nInput00=IN1\r\nInput01=OUT1\r\n"
           "[Sabotage]\r\nisOn=False\r\n[Zeiten]\r\nuhrzeitTagBeginn=07:00\r\nuhrzeitTagEnde=20:00\r\n"
           "[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=1\r\netagenZaehler10=" +
           network + ".1\r\netagenZaehler11=" + network + ".2\r\n[Dienst]\r\nAdresse=" + network +
           ".120\r\n[Etagen]\r\n" + etagen;
}

// Ten closed days before today in which the exit beam missed every fifth person: 100 in, 80 out
// a day, a factor of 1.25.
QList<CountRow> undercountedExits(const QDate& today = morning.date())
{
    QList<CountRow> rows;
    // Starts at 1, so today gets no row and the figures of the current day come from pass() alone.
    // Over the ten days that makes 1000 in and 800 out, and 1000 / 800 = 1.25.
    for (int back = 1; back <= 10; ++back) {
        rows.append({QStringLiteral("Eingang"), QStringLiteral("IN1"), today.addDays(-back), 11, 100});
        rows.append({QStringLiteral("Ausgang"), QStringLiteral("OUT1"), today.addDays(-back), 17, 80});
    }
    return rows;
}

QStringList floorEvents()
{
    QStringList events;
    QSqlQuery query(QSqlDatabase::database(stationConnectionName, false));
    // Terminal and reason are joined by '|' so that one string compares both. The rowid order is
    // the order of insertion, which tests expecting several events rely on, and the filter keeps
    // out rows whose Terminal does not begin with Etage.
    query.exec(QStringLiteral("SELECT Terminal || '|' || Grund FROM tblSabotage WHERE Terminal LIKE 'Etage%' "
                              "ORDER BY rowid"));
    while (query.next())
        events << query.value(0).toString();
    return events;
}

} // namespace

// Fixture for one station per test. Each test builds its own directory and window, and cleanup()
// takes them down again, so counts, corrections and events do not carry over from one test to the
// next.
class TestFloorOccupancy : public QObject {
    Q_OBJECT

private:
    // Declared before the window and therefore destroyed after it: the settings file the window
    // runs on lives in this directory.
    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<MainWindow> m_window;

    void start(const QByteArray& etagen, const QByteArray& network = "127.0.16", const QList<CountRow>& history = {})
    {
        // The clock is set before the window exists, so the station sees the fixed morning from
        // its first look at the time and not the real date.
        Clock::setNow(morning);
        m_dir = std::make_unique<TempProgramDir>();
        m_dir->write(QStringLiteral("einstellung.ini"), floorSettings(etagen, network));
        // The history goes in before the station starts, so the closed days are already there when
        // the station runs.
        if (!history.isEmpty())
            writeCountRows(history);
        m_window = std::make_unique<MainWindow>();
        QVERIFY(m_window->startUp());
    }

    // People passing terminal j (0 enters floor 1, 1 leaves it).
    void pass(int j, int people) const
    {
        TerminalLink& link = m_window->device(j)->link();
        // Taken before the passages, so that repeated calls add up: after pass(0, 8) a pass(0, 1)
        // waits for a total of 9. Each terminal has one unit configured, so input 0 is the one to
        // watch.
        const qint32 before = link.dayTotal(0);
        for (int i = 0; i < people; ++i)
            link.recordPassage(link.inputName(0));
        link.setInputStatus(0, TerminalLink::InputStatus::Online);
        // The day totals, and the floors with them, follow the writer's commit.
        QTRY_COMPARE(link.dayTotal(0), before + people);
    }

    QLineEdit* floor1() const { return control<QLineEdit>(m_window.get(), "txtEtage_0"); }
    QLabel* floor1Balanced() const { return control<QLabel>(m_window.get(), "lblAusgeglichen_0"); }
    // The Base role is the background of a line edit, which is where the floor's warning colour
    // appears.
    QColor floor1Colour() const { return floor1()->palette().color(QPalette::Base); }

    void correctFloor1To(int people) const
    {
        // The dialog is looked up by name after the trigger, so the action has to return with the
        // dialog still open; a blocking one would keep the lines below from running. Entry 0 of
        // the list is floor 1.
        control<QAction>(m_window.get(), "mnuetage")->trigger();
        auto* dialog = control<FloorDialog>(m_window.get(), "formEtage");
        control<QComboBox>(dialog, "listEtage")->setCurrentIndex(0);
        control<QSpinBox>(dialog, "txtBelegung")->setValue(people);
        control<QPushButton>(dialog, "cmdBelegung")->click();
    }

private Q_SLOTS:
    void cleanup()
    {
        // The window goes before its directory. The clock is released last, and that matters
        // beyond this test: the viewing test does not call start() and counts on the real date.
        m_window.reset();
        m_dir.reset();
        Clock::reset();
    }

    void floorTurnsAmberThenRedAndRecordsReachingItsCapacityOnce()
    {
        start("Kapazitaet1=10\r\n");
        // With a capacity of 10, 8 people still show the normal colour, 9 show amber and 10 show
        // red.
        pass(0, 8);
        QCOMPARE(floor1()->text(), QStringLiteral("8"));
        // Remembered instead of written as a constant, because the normal background comes from
        // the palette in use.
        const QColor normal = floor1Colour();
        pass(0, 1);
        QCOMPARE(floor1Colour(), QColor(0xFF, 0xBF, 0x00));
        // Amber is a display matter only; the event is recorded when the capacity itself is
        // reached.
        QVERIFY(floorEvents().isEmpty());
        pass(0, 1);
        QCOMPARE(floor1()->text(), QStringLiteral("10"));
        QCOMPARE(floor1Colour(), QColor(0xFF, 0x40, 0x40));
        // 12 people are above the capacity, yet the list still has the single entry made at 10.
        pass(0, 2);
        QCOMPARE(floorEvents(), QStringList{QStringLiteral("Etage 1|Kapazität erreicht (10)")});
        // 12 - 5 = 7 is below the amber step again, so the colour has to return to the remembered
        // one.
        pass(1, 5);
        QCOMPARE(floor1()->text(), QStringLiteral("7"));
        QCOMPARE(floor1Colour(), normal);
    }

    void negativeCountShowsZeroAndIsCorrectedByHand()
    {
        start("");
        // Three people leave a floor nobody was counted onto. The count goes to -3, the field
        // stops at 0, and the tooltip keeps the real figure.
        pass(1, 3);
        QCOMPARE(floor1()->text(), QStringLiteral("0"));
        QCOMPARE(floor1()->toolTip(), QStringLiteral("Gezählt: -3"));
        correctFloor1To(4);
        QCOMPARE(floor1()->text(), QStringLiteral("4"));
        QVERIFY(floor1()->toolTip().isEmpty());
        // The correction is a new base for later passages: 4 + 2 = 6, not the raw -3 + 2. The
        // event names the real count of -3, not the 0 that was on display.
        pass(0, 2);
        QCOMPARE(floor1()->text(), QStringLiteral("6"));
        QCOMPARE(floorEvents(), QStringList{QStringLiteral("Etage 1|Belegung korrigiert von -3 auf 4")});
    }

    void aRestartOnTheSameDayKeepsTheCorrectionAndTheReportedCapacity()
    {
        start("Kapazitaet1=6\r\n");
        pass(0, 3);
        // The correction itself brings the floor to its capacity of 6, so it leaves two events:
        // the correction first, then the capacity.
        correctFloor1To(6);
        pass(0, 1);
        // Power cut: the station starts again in the same program directory.
        m_window.reset();
        // The old window is gone before the new one is built on the same directory, and the clock
        // still stands at the same morning, so this is a restart within one counting day.
        m_window = std::make_unique<MainWindow>();
        QVERIFY(m_window->startUp());
        // The day totals are read back from the database after the start.
        QTRY_COMPARE(floor1()->text(), QStringLiteral("7"));
        // Still above the capacity after the restart, 7 + 1 = 8. The capacity must not be reported
        // a second time, so the station has to remember the report along with the correction.
        pass(0, 1);
        QCOMPARE(floor1()->text(), QStringLiteral("8"));
        QCOMPARE(floorEvents(), (QStringList{QStringLiteral("Etage 1|Belegung korrigiert von 3 auf 6"),
                                             QStringLiteral("Etage 1|Kapazität erreicht (6)")}));
    }

    void startOfTheCountingDayResetsTheOccupancy_data()
    {
        QTest::addColumn<QByteArray>("etagen");
        QTest::addColumn<QString>("atStart");
        QTest::newRow("daily reset") << QByteArray("NullstellenTagesbeginn=1\r\n") << QStringLiteral("0");
        // 5 is the corrected occupancy, not the 3 people counted: what is carried over includes
        // the correction.
        QTest::newRow("carried over") << QByteArray("NullstellenTagesbeginn=0\r\n") << QStringLiteral("5");
    }

    void startOfTheCountingDayResetsTheOccupancy()
    {
        QFETCH(QByteArray, etagen);
        QFETCH(QString, atStart);
        start(etagen);
        pass(0, 3);
        correctFloor1To(5);
        QCOMPARE(floor1()->text(), QStringLiteral("5"));
        // Exactly the configured start of the next counting day, so the boundary minute itself
        // must already begin the new day.
        Clock::setNow(QDateTime(QDate(2026, 3, 3), QTime(7, 0)));
        // What the station's minute timer does, with no terminal reporting.
        m_window->station().checkCountingDay();
        QTRY_COMPARE(floor1()->text(), atStart);
    }

    void dialogSetsTheCapacityAndTheDailyReset()
    {
        start("");
        control<QAction>(m_window.get(), "mnuetage")->trigger();
        auto* dialog = control<FloorDialog>(m_window.get(), "formEtage");
        control<QComboBox>(dialog, "listEtage")->setCurrentIndex(0);
        control<QSpinBox>(dialog, "txtKapazitaet")->setValue(2);
        control<QCheckBox>(dialog, "chkNullstellen")->setChecked(false);
        control<QPushButton>(dialog, "cmdSave")->click();
        const QByteArray ini = m_dir->read(QStringLiteral("einstellung.ini"));
        // The test started with an empty [Etagen] section, so both keys can only have come from
        // the dialog.
        QVERIFY2(ini.contains("[Etagen]\r\n") && ini.contains("Kapazitaet1=2\r\n") &&
                     ini.contains("NullstellenTagesbeginn=0\r\n"),
                 ini.constData());
        // The capacity set in the dialog works without a restart: two people already turn the
        // floor red and are recorded.
        pass(0, 2);
        QCOMPARE(floor1Colour(), QColor(0xFF, 0x40, 0x40));
        QCOMPARE(floorEvents(), QStringList{QStringLiteral("Etage 1|Kapazität erreicht (2)")});
    }

    void theDisplayShowsTheBalancedOccupancyOnlyWithTheSetting_data()
    {
        QTest::addColumn<QByteArray>("etagen");
        QTest::addColumn<QString>("balanced");
        // 10 in, 4 out today: 6 counted, 10 - 4 × 1.25 = 5 balanced.
        QTest::newRow("on") << QByteArray("Ausgleich=1\r\n") << QStringLiteral("Ausgeglichen: 5");
        QTest::newRow("off") << QByteArray("Ausgleich=0\r\n") << QString();
        // Without the key the balance is off, the same as with 0.
        QTest::newRow("not set") << QByteArray() << QString();
    }

    void theDisplayShowsTheBalancedOccupancyOnlyWithTheSetting()
    {
        QFETCH(QByteArray, etagen);
        QFETCH(QString, balanced);
        start(etagen, "127.0.56", undercountedExits());
        pass(0, 10);
        pass(1, 4);
        QCOMPARE(floor1()->text(), QStringLiteral("6"));
        if (balanced.isEmpty()) {
            // Give an estimate that is not wanted the time it would take.
            QTest::qWait(300);
            // isVisibleTo() asks whether the label would be seen if the window were, so the test
            // does not need the window on the screen.
            QVERIFY(!floor1Balanced()->isVisibleTo(m_window.get()));
            QVERIFY(floor1Balanced()->text().isEmpty());
            QVERIFY(floor1()->toolTip().isEmpty());
            return;
        }
        // The counted figure is there once pass() returns, but the estimate may come later, hence
        // the waiting comparison.
        QTRY_COMPARE(floor1Balanced()->text(), balanced);
        QVERIFY(floor1Balanced()->isVisibleTo(m_window.get()));
        QCOMPARE(floor1()->toolTip(), QStringLiteral("Ausgeglichen: 5 (Ausgänge × 1,250, aus 10 Zähltagen)"));
    }

    void theDialogSwitchesTheBalanceOn()
    {
        start("", "127.0.56", undercountedExits());
        pass(0, 10);
        pass(1, 4);
        control<QAction>(m_window.get(), "mnuetage")->trigger();
        auto* dialog = control<FloorDialog>(m_window.get(), "formEtage");
        auto* ausgleich = control<QCheckBox>(dialog, "chkAusgleich");
        QVERIFY(!ausgleich->isChecked());
        ausgleich->setChecked(true);
        control<QPushButton>(dialog, "cmdSave")->click();
        const QByteArray ini = m_dir->read(QStringLiteral("einstellung.ini"));
        // The leading \r\n makes sure that Ausgleich starts a line of its own and is not the end
        // of a longer key.
        QVERIFY2(ini.contains("[Etagen]\r\n") && ini.contains("\r\nAusgleich=1\r\n"), ini.constData());
        QTRY_COMPARE(floor1Balanced()->text(), QStringLiteral("Ausgeglichen: 5"));
        // The counted figure stays what it was.
        QCOMPARE(floor1()->text(), QStringLiteral("6"));
    }

    // While tallerod counts, the station only shows its figures, the balanced one too.
    void aViewingStationShowsTheServicesBalancedOccupancy()
    {
        // The service is a process of its own and does not see a clock fixed in this one. So
        // start() is not used, and the history is dated back from the real date.
        m_dir = std::make_unique<TempProgramDir>();
        m_dir->write(QStringLiteral("einstellung.ini"), floorSettings("Ausgleich=1\r\n", "127.0.56"));
        writeCountRows(undercountedExits(QDate::currentDate()));
        SimulatedTerminal door(QHostAddress(QStringLiteral("127.0.56.1")));
        QVERIFY(door.listen());
        ServiceProcess service(m_dir->path());
        service.start();
        // The window is built only once the API answers, so that its start finds a service already
        // counting and goes into viewing.
        QVERIFY(service.waitForApi(QStringLiteral("http://127.0.56.120:8470")));
        m_window = std::make_unique<MainWindow>();
        QVERIFY(m_window->startUp());
        QVERIFY(m_window->isViewing());
        // Nobody passes here: 0 - 0 × 1.25 = 0, while the tooltip still names the factor from the
        // ten days. The figures come from another process, so the wait is longer than usual.
        QTRY_COMPARE_WITH_TIMEOUT(floor1Balanced()->text(), QStringLiteral("Ausgeglichen: 0"), 15000);
        QVERIFY(floor1Balanced()->isVisibleTo(m_window.get()));
        QCOMPARE(floor1()->toolTip(), QStringLiteral("Ausgeglichen: 0 (Ausgänge × 1,250, aus 10 Zähltagen)"));
        // The view is closed first, so it does not live through the end of its service.
        m_window.reset();
        QCOMPARE(service.terminate(), 0);
    }
};

// The test class is declared in this source file, so the moc output has to be included after it;
// without it the meta-object that Q_OBJECT declares would have no definition.
QTEST_MAIN(TestFloorOccupancy)
#include "tst_FloorOccupancy.moc"
