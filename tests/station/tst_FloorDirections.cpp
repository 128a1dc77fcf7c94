/*
 * Follows real passages at a simulated door through the main window to the figure shown for floor
 * 1, once for each way the door's direction can be settled: by its name, as an entrance or as
 * neither.
 */
#include "station/MainWindow.h"
#include "station/TerminalWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QLineEdit>

namespace {

// Floor 1 has one door, the car park's: one unit whose input 0 is "Parkhaus Zugang".
QByteArray carParkFloor(const QByteArray& richtung)
{
    // The richtung line goes in before [Sabotage] and so belongs to [Namenszuweisungen], next to
    // the input name it overrides. Empty, it leaves the direction to the name.
    return "[Verbindung]\r\nAnzahl=1\r\nAdresse0=127.0.42.1\r\nAnzahlEinheiten0=1\r\n"
           "[Namenszuweisungen]\r\nIPName0=Parkhaus\r\nInput00=Parkhaus Zugang\r\n" +
           richtung + "[Sabotage]\r\nisOn=False\r\n[EtagenZaehlung]\r\naktiviert=1\r\nanzahlEtagen=1\r\n" +
           "etagenZaehler10=127.0.42.1\r\n";
}

} // namespace

class TestFloorDirections : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theCarParkDoorCountsOntoTheFloorAsItsDirectionSays_data()
    {
        QTest::addColumn<QByteArray>("richtung");
        QTest::addColumn<QString>("shown");
        // The tooltip tells two zeros apart: an exit counted twice makes -2, shown as 0 with the
        // counted value in the tooltip, while keine really gives 0 and has none.
        QTest::addColumn<QString>("tooltip");
        // By its name ("Parkh-aus") the door is an exit.
        QTest::newRow("by the name") << QByteArray() << QStringLiteral("0") << QStringLiteral("Gezählt: -2");
        QTest::newRow("set to Eingang") << QByteArray("Richtung00=Eingang\r\n") << QStringLiteral("2") << QString();
        QTest::newRow("set to keine") << QByteArray("Richtung00=keine\r\n") << QStringLiteral("0") << QString();
    }
    void theCarParkDoorCountsOntoTheFloorAsItsDirectionSays()
    {
        QFETCH(QByteArray, richtung);
        QFETCH(QString, shown);
        QFETCH(QString, tooltip);
        TempProgramDir dir;
        dir.write(QStringLiteral("einstellung.ini"), carParkFloor(richtung));
        SimulatedTerminal door(QHostAddress(QStringLiteral("127.0.42.1")));
        QVERIFY(door.listen());
        MainWindow window;
        QVERIFY(window.startUp());
        QTRY_VERIFY(window.device(0)->link().isOnline());
        // Each passage is finished before the next begins, so the two stay separate and input 0
        // reaches 2.
        for (int person = 0; person < 2; ++person) {
            bool fallen = false;
            // Input 1 and then input 0: one passage on input 0.
            door.passage(1, 0, 100, 150, [&fallen] { fallen = true; });
            QTRY_VERIFY(fallen);
        }
        // The day total is 2 whatever the direction; only the floor figure differs.
        QTRY_COMPARE(window.device(0)->link().dayTotal(0), 2);
        auto* floor1 = control<QLineEdit>(&window, "txtEtage_0");
        QTRY_COMPARE(floor1->text(), shown);
        QCOMPARE(floor1->toolTip(), tooltip);
    }
};

QTEST_MAIN(TestFloorDirections)
#include "tst_FloorDirections.moc"
