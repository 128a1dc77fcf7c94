/*
 * Checks how day totals per terminal and input become a total per floor, and how floors are
 * displayed and edited. Every test starts from fresh settings with two floors and counting
 * switched on; helpers then name terminals and put them on floors. The arithmetic tests feed
 * invented day totals through totals(), so no terminal or database is involved. The dialog tests
 * click the real buttons and look at the settings object and the file it writes.
 */
#include "core/counting/FloorTotals.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "station/FloorDialog.h"
#include "station/FloorDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

QStringList entries(const QListWidget* list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

// Counted totals as the display gets them, without corrections or capacities.
std::vector<FloorReading> asReadings(const std::vector<qint64>& totals)
{
    std::vector<FloorReading> readings;
    for (qint64 total : totals)
        readings.push_back(FloorReading{total, total, 0, FloorReading::Level::Normal, std::nullopt, std::nullopt});
    return readings;
}

} // namespace

class TestFloorCounting : public QObject {
    Q_OBJECT

private:
    // Terminal j at 127.0.6.(j+1) with the given units and input names.
    void terminal(int j, int units, const QString& input0, const QString& input1)
    {
        // The count only grows, so setting up a lower terminal later does not cut off a higher
        // one.
        m_settings->setTerminalCount(std::max(m_settings->terminalCount(), j + 1));
        m_settings->setTerminalAddress(j, QStringLiteral("127.0.6.%1").arg(j + 1));
        // Read, change and write back, so that the directions and the names of inputs 2 and 3 keep
        // their values.
        TerminalSettings naming = m_settings->terminal(j);
        naming.units = qint16(units);
        naming.inputNames[0] = input0;
        naming.inputNames[1] = input1;
        m_settings->setTerminalNaming(j, naming);
    }

    // Puts terminal j into the given slot of a floor.
    void onFloor(int floor, int slot, int j)
    {
        // Floors count from 1 here and slots from 0, while totals() returns floor 1 at index 0. A
        // slot stores the terminal's address, so terminal(j) has to be called first. The floor's
        // other slots are copied along and stay as they were.
        auto members = m_settings->floors().members[floor];
        members[slot] = m_settings->terminal(j).address;
        m_settings->setFloorMembers(floor, members);
    }

    // Keys are {terminal, input}, both from 0; a pair left out counts as 0. Membership is worked
    // out anew on each call, so changed settings take effect at once.
    std::vector<qint64> totals(const std::map<std::pair<int, int>, qint32>& dayTotals) const
    {
        return floorTotals(*m_settings, floorMembership(*m_settings), [&](int j, int k) {
            const auto found = dayTotals.find({j, k});
            return found == dayTotals.end() ? 0 : found->second;
        });
    }

    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<StationSettings> m_settings;

private Q_SLOTS:
    // Runs before every test and every data row. The setters only change the object in memory:
    // floorCountMustBeANumber relies on there being no settings file until the dialog saves.
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        m_settings = std::make_unique<StationSettings>(settingsFile());
        m_settings->setTerminalCount(0);
        m_settings->setFloorCounting(true, 2);
    }
    void cleanup()
    {
        // The settings go before the directory that holds their file.
        m_settings.reset();
        m_dir.reset();
    }

    void floorSumsInMinusOut()
    {
        terminal(0, 1, QStringLiteral("Eingang"), QStringLiteral("x"));
        terminal(1, 2, QStringLiteral("IN1"), QStringLiteral("Ausgang 1"));
        onFloor(1, 0, 0);
        onFloor(1, 1, 1);
        // Terminal 0 has one unit named as an entrance and gives 40. Terminal 1 has two, giving 25
        // - 30 = -5, so floor 1 is 35. Floor 2 has no members and stays at 0.
        QCOMPARE(totals({{{0, 0}, 40}, {{1, 0}, 25}, {{1, 1}, 30}}), (std::vector<qint64>{35, 0}));
    }

    void namesDecideTheDirection_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("input0");
        QTest::addColumn<QString>("input1");
        QTest::addColumn<int>("floorValue"); // input 0 counted 10, input 1 counted 3
        // The name is searched for "aus" and "out" in any case and anywhere in a word, and a hit
        // outweighs "Eingang": "Haus-Eingang" contains "aus" and gives -10. With one unit, input
        // 1's count of 3 is left out.
        QTest::newRow("one unit, Haus-Eingang is an exit") << 1 << "Haus-Eingang"
                                                           << "" << -10;
        QTest::newRow("one unit, Output") << 1 << "Output"
                                          << "" << -10;
        QTest::newRow("one unit, lower-case out") << 1 << "out"
                                                  << "" << -10;
        QTest::newRow("one unit, Eingang") << 1 << "Eingang"
                                           << "" << 10;
        // With two units, input 1's name decides for both: an exit there is subtracted and input 0
        // added, an entrance the other way round. IN2 is an entrance, so the floor is 3 - 10 = -7.
        QTest::newRow("two units, IN2 adds input 1") << 2 << "OUT1"
                                                     << "IN2" << 3 - 10;
        QTest::newRow("two units, OUT1 adds input 0") << 2 << "IN1"
                                                      << "OUT1" << 10 - 3;
        QTest::newRow("two units, mixed-case Aus") << 2 << "x"
                                                   << "Aus" << 10 - 3;
        // From three units on, names alone add nothing; the next test shows that a direction
        // changes this.
        QTest::newRow("three units add nothing") << 3 << "IN1"
                                                 << "OUT1" << 0;
        QTest::newRow("four units add nothing") << 4 << "IN1"
                                                << "OUT1" << 0;
    }
    void namesDecideTheDirection()
    {
        QFETCH(int, units);
        QFETCH(QString, input0);
        QFETCH(QString, input1);
        QFETCH(int, floorValue);
        terminal(0, units, input0, input1);
        onFloor(1, 0, 0);
        QCOMPARE(totals({{{0, 0}, 10}, {{0, 1}, 3}}), (std::vector<qint64>{floorValue, 0}));
    }

    void directionsSetDecideInsteadOfTheNames_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("directions"); // per input: n by name, e Eingang, a Ausgang, k keine
        QTest::addColumn<int>("floorValue");     // inputs 0, 1, 2 counted 10, 3, 5
        QTest::newRow("one unit, Parkhaus Zugang by its name") << 1 << QStringList{"Parkhaus Zugang"} << "nnnn" << -10;
        QTest::newRow("one unit, Parkhaus Zugang set to Eingang")
            << 1 << QStringList{"Parkhaus Zugang"} << "ennn" << 10;
        QTest::newRow("one unit set to keine") << 1 << QStringList{"Eingang"} << "knnn" << 0;
        // Both names contain "aus", yet only input 1 is subtracted: 10 - 3 = 7. Judged one by one
        // they would give -13.
        QTest::newRow("two units, no direction: input 1's name decides")
            << 2 << QStringList{"Ausgang", "Parkhaus Zugang"} << "nnnn" << 10 - 3;
        // One direction on an input in use ends the pair rule, and each input is judged for
        // itself: input 1 is set to Eingang and adds 3, input 0 is an exit by its name and takes
        // off 10.
        QTest::newRow("two units, input 1 set, input 0 by its name")
            << 2 << QStringList{"Ausgang", "Parkhaus Zugang"} << "nenn" << 3 - 10;
        // Input 3 lies beyond the two units, so its direction does not count as set and the pair
        // rule still holds.
        QTest::newRow("two units, a direction behind the units in use")
            << 2 << QStringList{"IN1", "OUT1"} << "nnnk" << 10 - 3;
        // 10 and -3 come from the directions, 5 from the name IN2, which makes 12. Without any
        // direction this terminal would add 0.
        QTest::newRow("three units count with directions")
            << 3 << QStringList{"IN1", "OUT1", "IN2"} << "eann" << 10 - 3 + 5;
    }
    void directionsSetDecideInsteadOfTheNames()
    {
        QFETCH(int, units);
        QFETCH(QStringList, names);
        QFETCH(QString, directions);
        QFETCH(int, floorValue);
        terminal(0, units, names.value(0), names.value(1));
        TerminalSettings naming = m_settings->terminal(0);
        naming.inputNames[2] = names.value(2);
        const QHash<QChar, InputDirection> letters = {{QLatin1Char('n'), InputDirection::ByName},
                                                      {QLatin1Char('e'), InputDirection::Entrance},
                                                      {QLatin1Char('a'), InputDirection::Exit},
                                                      {QLatin1Char('k'), InputDirection::Neither}};
        // Each input needs its letter, even those beyond the units in use, because at(k) must stay
        // inside the string.
        for (int k = 0; k < inputsPerTerminal; ++k)
            naming.directions[k] = letters.value(directions.at(k));
        m_settings->setTerminalNaming(0, naming);
        onFloor(1, 0, 0);
        QCOMPARE(totals({{{0, 0}, 10}, {{0, 1}, 3}, {{0, 2}, 5}}), (std::vector<qint64>{floorValue, 0}));
    }

    void terminalOnTwoFloorsCountsOnBoth()
    {
        terminal(0, 1, QStringLiteral("IN"), QString());
        onFloor(1, 0, 0);
        onFloor(2, 0, 0);
        QCOMPARE(totals({{{0, 0}, 7}}), (std::vector<qint64>{7, 7}));
    }

    void countingOffGivesZeroRows()
    {
        terminal(0, 1, QStringLiteral("IN"), QString());
        onFloor(1, 0, 0);
        m_settings->setFloorCounting(false, 2);
        // Switching off keeps one entry per floor and sets it to 0, so the display still gets as
        // many values as it has rows.
        QCOMPARE(totals({{{0, 0}, 7}}), (std::vector<qint64>{0, 0}));
        FloorDisplay display(2);
        display.showTotals(asReadings(totals({{{0, 0}, 7}})));
        QCOMPARE(display.findChild<QLineEdit*>(QStringLiteral("txtEtage_1"))->text(), QStringLiteral("0"));
        // Widget names count from 0, so txtEtage_2 would be a third floor: the field exists but is
        // hidden. isVisibleTo is used because the display itself is never shown, which would make
        // isVisible false for every child.
        QVERIFY(!display.findChild<QLineEdit*>(QStringLiteral("txtEtage_2"))->isVisibleTo(&display));
        QVERIFY(display.findChild<QLineEdit*>(QStringLiteral("txtEtage_1"))->isVisibleTo(&display));
    }

    void displayShowsEveryConfiguredFloor()
    {
        FloorDisplay display(10);
        display.show();
        std::vector<qint64> totals;
        for (int floor = 0; floor < 10; ++floor)
            totals.push_back(100 + floor);
        display.showTotals(asReadings(totals));
        for (int floor = 0; floor < 10; ++floor) {
            auto* label = control<QLabel>(&display, QStringLiteral("lblEtage_%1").arg(floor));
            auto* value = control<QLineEdit>(&display, QStringLiteral("txtEtage_%1").arg(floor));
            QVERIFY(label->isVisible() && value->isVisible());
            QCOMPARE(label->text(), QStringLiteral("Etage %1").arg(floor + 1));
            QCOMPARE(value->text(), QString::number(100 + floor));
            // All ten rows have to fit into the display at the size it gives itself, with none cut
            // off at the edge.
            QVERIFY(display.rect().contains(label->geometry()));
            QVERIFY(display.rect().contains(value->geometry()));
        }
    }

    void dialogMovesTerminalsAndSavesInTwoSteps()
    {
        for (int j = 0; j < 3; ++j)
            terminal(j, 1, QStringLiteral("IN"), QString());
        onFloor(2, 0, 1);
        FloorDialog dialog(*m_settings);
        dialog.show();
        auto* floors = dialog.findChild<QComboBox*>(QStringLiteral("listEtage"));
        // From here on this variable hides the helper onFloor, so floors have to be filled before
        // it.
        auto* onFloor = dialog.findChild<QListWidget*>(QStringLiteral("listZaehlerEtage"));
        auto* available = dialog.findChild<QListWidget*>(QStringLiteral("listZaehlerVorhanden"));
        auto* save = dialog.findChild<QPushButton*>(QStringLiteral("cmdSave"));
        QCOMPARE(floors->count(), 2);
        QCOMPARE(entries(available).size(), 3);

        floors->setCurrentIndex(1);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral("Zähler für Etage 2"));
        QCOMPARE(entries(onFloor), QStringList{QStringLiteral("127.0.6.2")});
        QCOMPARE(entries(available), (QStringList{QStringLiteral("127.0.6.1"), QStringLiteral("127.0.6.3")}));
        available->setCurrentRow(1);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cmdAdd")), Qt::LeftButton);
        QCOMPARE(save->text(), QStringLiteral("Etage speichern"));
        QCOMPARE(entries(onFloor), (QStringList{QStringLiteral("127.0.6.2"), QStringLiteral("127.0.6.3")}));

        // The first click stores the floor and leaves the dialog open with the button back at OK;
        // only the second click closes it.
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(save->text(), QStringLiteral("OK"));
        QCOMPARE(m_settings->floors().members[2][1], QStringLiteral("127.0.6.3"));
        const QString file = settingsFile();
        // The key is the floor followed by the slot: 21 is floor 2, slot 1, the first free one
        // after 127.0.6.2. Likewise 210 below is floor 2, slot 10, which is written although it is
        // empty.
        QCOMPARE(ReadINI(file, QStringLiteral("EtagenZaehlung"), QStringLiteral("etagenZaehler21"), QString()),
                 QStringLiteral("127.0.6.3"));
        const QByteArray ini = m_dir->read(QStringLiteral("einstellung.ini"));
        QVERIFY(ini.contains("etagenZaehler210=\r\n"));
        QVERIFY(ini.contains("anzahlEtagen=2\r\n"));
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    }

    void unsavedMovesAreDroppedWhenAnotherFloorIsSelected()
    {
        terminal(0, 1, QStringLiteral("IN"), QString());
        FloorDialog dialog(*m_settings);
        auto* floors = dialog.findChild<QComboBox*>(QStringLiteral("listEtage"));
        auto* available = dialog.findChild<QListWidget*>(QStringLiteral("listZaehlerVorhanden"));
        available->setCurrentRow(0);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cmdAdd")), Qt::LeftButton);
        // Selecting a floor loads its list from the settings again, so going away and back
        // discards the added terminal, and slot 0 of floor 1 stays empty.
        floors->setCurrentIndex(1);
        floors->setCurrentIndex(0);
        QCOMPARE(dialog.findChild<QListWidget*>(QStringLiteral("listZaehlerEtage"))->count(), 0);
        QCOMPARE(m_settings->floors().members[1][0], QString());
    }

    void floorCountMustBeANumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("letters") << "drei" << false;
        QTest::newRow("eleven") << "11" << false;
        QTest::newRow("four") << "4" << true;
    }
    void floorCountMustBeANumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        MessageBoxRecorder boxes;
        FloorDialog dialog(*m_settings);
        dialog.show();
        dialog.findChild<QLineEdit*>(QStringLiteral("txtEtagenAnzahl"))->setText(text);
        // The number is checked even with counting switched off: "drei" is still refused. "11" is
        // a number but out of range.
        dialog.findChild<QCheckBox*>(QStringLiteral("chkEtagenzaehlung"))->setChecked(false);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
        QCOMPARE(boxes.shown().size(), accepted ? 0 : 1);
        // A refused text leaves the 2 from init in place, keeps the dialog open and writes no
        // file. An accepted one closes the dialog with this single click, as no floor has unsaved
        // moves.
        QCOMPARE(int(m_settings->floors().count), accepted ? text.toInt() : 2);
        QCOMPARE(dialog.isVisible(), !accepted);
        QCOMPARE(QFile::exists(settingsFile()), accepted);
    }
};

QTEST_MAIN(TestFloorCounting)
#include "tst_FloorCounting.moc"
