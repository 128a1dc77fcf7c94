/*
 * Checks the dialog for one terminal's name, inputs, units, directions and pulse mode, without a
 * main window or connections. init() prepares a StationSettings in memory and builds the dialog on
 * it; initializeForm() then loads a terminal, the test edits the controls and presses OK or
 * Cancel. Results are read in two places, the file through ini() and the memory through
 * m_settings, because OK must change both and a refusal, a No or a cancel neither. Nothing in
 * init() writes the file, so several tests can take its mere existence as proof of a save.
 */
#include "station/TerminalSettingsDialog.h"
#include "tests/support/TerminalFixture.h"
#include "tests/support/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Not 0, so that a mix-up with the first terminal would show. The number is also the last digit of
// the keys: Input13 is input 1 of terminal 3.
constexpr int terminal = 3;
const QString missing = QStringLiteral("<fehlt>");

QString ini(const QString& section, const QString& key)
{
    // Goes to the file and past m_settings, so what was stored and what is in memory can be
    // checked separately.
    return ReadINI(settingsFile(), section, key, missing);
}

} // namespace

// The dialog, the settings and the directory are built new for every test and taken down in
// reverse, as the dialog works on the settings and these on a file in the directory.
class TestFormDeviceEinstellungen : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<StationSettings> m_settings;
    std::unique_ptr<TerminalSettingsDialog> m_form;

    // Changes only the units and the pulse mode: the terminal's settings are copied, altered and
    // set again, so names and directions stay. It works in memory and leaves the file alone.
    void configureTerminal(int i, int units, bool independent) const
    {
        TerminalSettings naming = m_settings->terminal(i);
        naming.units = static_cast<qint16>(units);
        naming.independentInputs = independent;
        m_settings->setTerminalNaming(i, naming);
    }

    // The controls are found by number, e_0 to e_3 for the four inputs, so tests can go through
    // them in a loop.
    QLineEdit* e(int k) const { return control<QLineEdit>(m_form.get(), QStringLiteral("e_%1").arg(k)); }
    QComboBox* units() const { return control<QComboBox>(m_form.get(), "cmboEinheiten"); }
    QCheckBox* simplePulse() const { return control<QCheckBox>(m_form.get(), "chkGetrennt"); }
    void click(const char* button) const { control<QPushButton>(m_form.get(), button)->click(); }

    // Input fields and their labels shown, as a count from input 0 on; -1 when they disagree.
    int shownInputs() const
    {
        // Counts the fields shown and also demands that they have no gap. If input 0 is shown, 1
        // hidden and 2 shown, the count is 1 when k is 2, so the result is -1. No field shown
        // gives 0.
        int shown = 0;
        for (int k = 0; k < inputsPerTerminal; ++k) {
            const bool field = e(k)->isVisibleTo(m_form.get());
            if (field != control<QLabel>(m_form.get(), QStringLiteral("el_%1").arg(k))->isVisibleTo(m_form.get()))
                return -1;
            if (field && shown != k)
                return -1;
            shown += field ? 1 : 0;
        }
        return shown;
    }

    void setNames(const QStringList& names) const
    {
        // value() gives an empty string past the end of the list, so a short list clears the
        // remaining fields.
        for (int k = 0; k < inputsPerTerminal; ++k)
            e(k)->setText(names.value(k));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        m_settings = std::make_unique<StationSettings>(settingsFile());
        // Four terminals make index 3 the last valid one.
        m_settings->setTerminalCount(4);
        m_settings->setTerminalAddress(terminal, QStringLiteral("127.0.7.4"));
        TerminalSettings naming = m_settings->terminal(terminal);
        naming.name = QStringLiteral("Südeingang");
        // All four inputs get names although only two are in use, so tests can see what happens to
        // the names of hidden inputs.
        naming.inputNames = {QStringLiteral("Rein"), QStringLiteral("Raus"), QStringLiteral("Lager"),
                             QStringLiteral("Hof")};
        m_settings->setTerminalNaming(terminal, naming);
        // The common starting point: two units counted as a direction pair, so two inputs show and
        // the pulse box is not ticked.
        configureTerminal(terminal, 2, false);
        m_form = std::make_unique<TerminalSettingsDialog>(*m_settings);
    }

    void cleanup()
    {
        m_form.reset();
        m_settings.reset();
        m_dir.reset();
    }

    void openingShowsTheTerminalFromMemory()
    {
        m_form->initializeForm(terminal);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("lokale Einstellungen für Zähler 3"));
        QCOMPARE(m_form->terminalIndex(), terminal);
        QCOMPARE(control<QLineEdit>(m_form.get(), "ip")->text(), QStringLiteral("127.0.7.4"));
        // The address is shown for information only and cannot be edited here.
        QVERIFY(control<QLineEdit>(m_form.get(), "ip")->isReadOnly());
        QCOMPARE(control<QLineEdit>(m_form.get(), "iname")->text(), QStringLiteral("Südeingang"));
        QCOMPARE(e(0)->text(), QStringLiteral("Rein"));
        QCOMPARE(e(3)->text(), QStringLiteral("Hof"));
        // The labels count the inputs from 1, so el_2 reads 3, while the window title gives the
        // terminal's index as it is.
        QCOMPARE(control<QLabel>(m_form.get(), "el_2")->text(), QStringLiteral(" Eingang/Ausgang 3"));
        QCOMPARE(units()->currentText(), QStringLiteral("2"));
        QVERIFY(!simplePulse()->isChecked());
        QCOMPARE(shownInputs(), 2);
    }

    void openingShowsUnitsAndPulseMode_data()
    {
        QTest::addColumn<int>("loadedUnits");
        QTest::addColumn<bool>("independent");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("shownUnits");
        QTest::addColumn<int>("inputsShown");
        QTest::newRow("one unit, pairs") << 1 << false << false << QStringLiteral("1") << 1;
        QTest::newRow("one unit, simple pulses") << 1 << true << true << QStringLiteral("1") << 1;
        QTest::newRow("two units, pairs") << 2 << false << false << QStringLiteral("2") << 2;
        // Three units cannot be made up of pairs, so the box is ticked although the stored mode
        // says otherwise.
        QTest::newRow("three units, pairs stored") << 3 << false << true << QStringLiteral("3") << 3;
        QTest::newRow("four units") << 4 << true << true << QStringLiteral("4") << 4;
        QTest::newRow("no units") << 0 << false << false << QString() << 0;
        // A number of units that the list does not offer leaves the choice empty and shows no
        // inputs, the same as with none.
        QTest::newRow("more units than inputs") << 7 << true << true << QString() << 0;
    }

    void openingShowsUnitsAndPulseMode()
    {
        QFETCH(int, loadedUnits);
        QFETCH(bool, independent);
        QFETCH(bool, ticked);
        QFETCH(QString, shownUnits);
        QFETCH(int, inputsShown);
        // The dialog showed another terminal before: nothing of it may stay.
        configureTerminal(1, independent ? 2 : 4, !independent);
        m_form->initializeForm(1);
        configureTerminal(terminal, loadedUnits, independent);
        m_form->initializeForm(terminal);
        QCOMPARE(simplePulse()->isChecked(), ticked);
        QCOMPARE(units()->currentText(), shownUnits);
        QCOMPARE(shownInputs(), inputsShown);
    }

    void unitsAndSimplePulsesFollowEachOther()
    {
        m_form->initializeForm(terminal);
        // The list starts at one unit, so index 2 means three units, and these tick the box by
        // themselves.
        units()->setCurrentIndex(2);
        QVERIFY(simplePulse()->isChecked());
        QCOMPARE(shownInputs(), 3);

        // Going back to pairs is not possible with three units, so the number falls to two and the
        // third input is hidden.
        simplePulse()->click();
        QVERIFY(!simplePulse()->isChecked());
        QCOMPARE(units()->currentText(), QStringLiteral("2"));
        QCOMPARE(shownInputs(), 2);

        // One unit is allowed in both modes: choosing it leaves the box as it is, and ticking the
        // box leaves the number at 1.
        units()->setCurrentIndex(0);
        QVERIFY(!simplePulse()->isChecked());
        QCOMPARE(shownInputs(), 1);
        simplePulse()->click();
        QVERIFY(simplePulse()->isChecked());
        QCOMPARE(units()->currentText(), QStringLiteral("1"));

        units()->setCurrentIndex(3);
        QVERIFY(simplePulse()->isChecked());
        QCOMPARE(shownInputs(), 4);
    }

    void okStoresTheTerminalsKeys()
    {
        MessageBoxRecorder boxes;
        m_form->initializeForm(terminal);
        m_form->show();
        control<QLineEdit>(m_form.get(), "iname")->setText(QStringLiteral("Haupteingang"));
        // Three units also switch to simple pulses, which is why KUnabhaengig3 is expected as 1
        // without a click on the box.
        units()->setCurrentIndex(2);
        // The fourth input is hidden with three units, but its name is still expected in the file
        // and in memory.
        setNames(
            {QStringLiteral("Tür Ä"), QStringLiteral("Tür B"), QStringLiteral("Tür C"), QStringLiteral("versteckt")});
        click("cmdOK");

        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(!m_form->isVisible());
        QCOMPARE(ini(QStringLiteral("Verbindung"), QStringLiteral("KUnabhaengig3")), QStringLiteral("1"));
        QCOMPARE(ini(QStringLiteral("Verbindung"), QStringLiteral("AnzahlEinheiten3")), QStringLiteral("3"));
        QCOMPARE(ini(QStringLiteral("Namenszuweisungen"), QStringLiteral("IPName3")), QStringLiteral("Haupteingang"));
        // The first digit of the key is the input and the second the terminal, so these are the
        // four names of terminal 3.
        const QStringList stored = {ini(QStringLiteral("Namenszuweisungen"), QStringLiteral("Input03")),
                                    ini(QStringLiteral("Namenszuweisungen"), QStringLiteral("Input13")),
                                    ini(QStringLiteral("Namenszuweisungen"), QStringLiteral("Input23")),
                                    ini(QStringLiteral("Namenszuweisungen"), QStringLiteral("Input33"))};
        QCOMPARE(stored, QStringList({QStringLiteral("Tür Ä"), QStringLiteral("Tür B"), QStringLiteral("Tür C"),
                                      QStringLiteral("versteckt")}));
        // The address is the terminal window's concern: the dialog leaves it as it was.
        QCOMPARE(ini(QStringLiteral("Verbindung"), QStringLiteral("Adresse3")), QStringLiteral("127.0.7.4"));
        // Saving one terminal must not write names for another, here input 0 of terminal 0.
        QCOMPARE(ini(QStringLiteral("Namenszuweisungen"), QStringLiteral("Input00")), missing);

        // Counting goes on under the new names at once, as after the next start.
        const TerminalSettings& inMemory = m_settings->terminal(terminal);
        QVERIFY(inMemory.independentInputs);
        QCOMPARE(inMemory.units, qint16(3));
        QCOMPARE(inMemory.inputNames[0], QStringLiteral("Tür Ä"));
        QCOMPARE(inMemory.inputNames[3], QStringLiteral("versteckt"));
        QCOMPARE(inMemory.name, QStringLiteral("Haupteingang"));

        // Loading again must bring the new names back, with the umlaut intact.
        m_form->initializeForm(terminal);
        QCOMPARE(control<QLineEdit>(m_form.get(), "iname")->text(), QStringLiteral("Haupteingang"));
        QCOMPARE(e(0)->text(), QStringLiteral("Tür Ä"));
    }

    void directionsAreShownAndStoredPerInput()
    {
        TerminalSettings naming = m_settings->terminal(terminal);
        naming.directions[1] = InputDirection::Exit;
        m_settings->setTerminalNaming(terminal, naming);
        // The exit direction is put into the file first, so that the test can see an existing
        // entry being taken back later.
        QVERIFY(m_settings->save());
        m_form->initializeForm(terminal);
        m_form->show();
        const auto richtung = [this](int k) {
            return control<QComboBox>(m_form.get(), QStringLiteral("cmboRichtung_%1").arg(k));
        };
        QCOMPARE(richtung(0)->currentText(), QStringLiteral("nach Name"));
        QCOMPARE(richtung(1)->currentText(), QStringLiteral("Ausgang"));
        QCOMPARE(richtung(0)->count(), 4);
        QCOMPARE(richtung(3)->itemText(3), QStringLiteral("keine"));
        // Only the inputs in use (two units) show their direction.
        QVERIFY(richtung(1)->isVisibleTo(m_form.get()));
        QVERIFY(!richtung(2)->isVisibleTo(m_form.get()));

        richtung(0)->setCurrentText(QStringLiteral("Eingang"));
        richtung(1)->setCurrentText(QStringLiteral("nach Name"));
        click("cmdOK");

        QCOMPARE(ini(QStringLiteral("Namenszuweisungen"), QStringLiteral("Richtung03")), QStringLiteral("Eingang"));
        const QByteArray written = m_dir->read(QStringLiteral("einstellung.ini"));
        // Going back to the name empties the key that save() had written; left standing, Ausgang
        // would return with the next start. Inputs 2 and 3 never had a direction, so their keys
        // must not appear at all.
        QVERIFY2(written.contains("Richtung13=\r\n"), written.constData());
        QVERIFY2(!written.contains("Richtung23") && !written.contains("Richtung33"), written.constData());
        QCOMPARE(m_settings->terminal(terminal).directions[0], InputDirection::Entrance);
        QCOMPARE(m_settings->terminal(terminal).directions[1], InputDirection::ByName);
        m_form->initializeForm(terminal);
        QCOMPARE(richtung(0)->currentText(), QStringLiteral("Eingang"));
        QCOMPARE(richtung(1)->currentText(), QStringLiteral("nach Name"));
    }

    void okStoresDirectionPairsWithThreeUnitsAsSimplePulses()
    {
        // This combination cannot be chosen in the dialog, where three units tick the box. It is
        // set from outside, and OK without any edit must still store the corrected mode.
        configureTerminal(terminal, 3, false);
        m_form->initializeForm(terminal);
        click("cmdOK");
        QCOMPARE(ini(QStringLiteral("Verbindung"), QStringLiteral("KUnabhaengig3")), QStringLiteral("1"));
        QVERIFY(m_settings->terminal(terminal).independentInputs);
    }

    void okWithoutUnitsKeepsTheCountInMemory()
    {
        // No entry is selected in the units list then, and OK must store the 0 that was loaded,
        // not a number made up from the empty choice.
        configureTerminal(terminal, 0, true);
        m_form->initializeForm(terminal);
        click("cmdOK");
        QVERIFY(m_dir->read(QStringLiteral("einstellung.ini")).contains("AnzahlEinheiten3=0\r\n"));
        QCOMPARE(m_settings->terminal(terminal).units, qint16(0));
        // With no input shown at all, the names are still kept.
        QCOMPARE(ini(QStringLiteral("Namenszuweisungen"), QStringLiteral("Input33")), QStringLiteral("Hof"));
    }

    void duplicateNamesOfInputsInUseAreWarnedAbout_data()
    {
        QTest::addColumn<int>("unitIndex");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("warned");
        const auto names = [](const char* a, const char* b, const char* c, const char* d) {
            // QLatin1String is enough because the names in these rows are plain ASCII.
            return QStringList{QLatin1String(a), QLatin1String(b), QLatin1String(c), QLatin1String(d)};
        };
        QTest::newRow("two equal") << 1 << names("IN1", "IN1", "IN2", "OUT2") << true;
        // Index 1 means two units, so the third input with the same name is not in use and does
        // not matter.
        QTest::newRow("equal hidden third") << 1 << names("IN1", "OUT1", "IN1", "OUT2") << false;
        // Names that differ only in case count as different.
        QTest::newRow("case differs") << 1 << names("in1", "IN1", "IN2", "OUT2") << false;
        QTest::newRow("first and third of three") << 2 << names("A", "B", "A", "D") << true;
        QTest::newRow("second and fourth of four") << 3 << names("A", "B", "C", "B") << true;
        QTest::newRow("four different") << 3 << names("A", "B", "C", "D") << false;
        // A single input in use has nothing to be confused with, even if all four names are equal.
        QTest::newRow("one unit") << 0 << names("A", "A", "A", "A") << false;
        // Two empty names are equal as well and lead to the warning.
        QTest::newRow("two empty") << 1 << names("", "", "C", "D") << true;
    }

    void duplicateNamesOfInputsInUseAreWarnedAbout()
    {
        QFETCH(int, unitIndex);
        QFETCH(QStringList, names);
        QFETCH(bool, warned);
        // The recorder answers Yes to the question, so the save goes through in the warned cases
        // too.
        MessageBoxRecorder boxes(QMessageBox::Yes);
        // Begins with all four inputs in use; the row's index then sets how many remain.
        configureTerminal(terminal, 4, true);
        m_form->initializeForm(terminal);
        units()->setCurrentIndex(unitIndex);
        setNames(names);
        click("cmdOK");
        QCOMPARE(boxes.shown().size(), warned ? 1 : 0);
        if (warned) {
            const MessageBox::Shown& box = boxes.shown().first();
            QCOMPARE(box.title, QStringLiteral("Warnung"));
            QCOMPARE(box.text, QStringLiteral("Warnung: Zwei oder mehrere Eingänge haben den gleichen Namen.\r"
                                              "Dies führt dazu, dass sie in der Anwendung nicht mehr zu "
                                              "unterscheiden sind.\r\rWollen Sie trotzdem fortfahren?"));
            QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        }
        // Answered Yes, or never asked: stored.
        QCOMPARE(ini(QStringLiteral("Namenszuweisungen"), QStringLiteral("Input13")),
                 names[1].isEmpty() ? missing : names[1]);
        // The list index counts from 0 and the units from 1, so index 2 is stored as 3.
        QCOMPARE(ini(QStringLiteral("Verbindung"), QStringLiteral("AnzahlEinheiten3")), QString::number(unitIndex + 1));
    }

    void warningAnsweredNoLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<QByteArray>("settings");
        // An empty value stands for no file at all, so the test can also check that a No does not
        // create one.
        QTest::newRow("no settings file") << QByteArray();
        QTest::newRow("settings file") << QByteArray("[Verbindung]\r\nAnzahl=4\r\nAnzahlEinheiten3=2\r\n"
                                                     "[Namenszuweisungen]\r\nInput03=Rein\r\n");
    }

    void warningAnsweredNoLeavesEverythingAsItWas()
    {
        QFETCH(QByteArray, settings);
        // The file is written after the settings object was built in init(), so memory and file
        // hold different data, and each is checked against its own former state.
        if (!settings.isEmpty())
            m_dir->write(QStringLiteral("einstellung.ini"), settings);
        MessageBoxRecorder boxes(QMessageBox::No);
        m_form->initializeForm(terminal);
        m_form->show();
        control<QLineEdit>(m_form.get(), "iname")->setText(QStringLiteral("Neu"));
        // The pulse mode is changed as well, so the test would notice if it reached memory before
        // the question was answered.
        simplePulse()->click();
        setNames({QStringLiteral("Tor"), QStringLiteral("Tor"), QString(), QString()});
        click("cmdOK");

        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY(m_form->isVisible());
        QCOMPARE(QFile::exists(settingsFile()), !settings.isEmpty());
        // Where no file exists, the read is expected to give empty bytes, so one comparison serves
        // both rows.
        QCOMPARE(m_dir->read(QStringLiteral("einstellung.ini")), settings);
        QVERIFY(!m_settings->terminal(terminal).independentInputs);
        QCOMPARE(m_settings->terminal(terminal).inputNames[0], QStringLiteral("Rein"));

        // The dialog stayed open with its entries after the No, so a second OK answered with Yes
        // stores them without typing anything again.
        boxes.answerWith(QMessageBox::Yes);
        click("cmdOK");
        QVERIFY(!m_form->isVisible());
        QCOMPARE(ini(QStringLiteral("Namenszuweisungen"), QStringLiteral("Input03")), QStringLiteral("Tor"));
    }

    void aNameWithAControlCharacterIsRefused()
    {
        MessageBoxRecorder boxes(QMessageBox::Ok);
        m_form->initializeForm(terminal);
        m_form->show();
        // Written as it is, this name would end its own line in the file and start a [Verbindung]
        // section with a count of 0. The name is refused as a whole and not shortened, so neither
        // file nor memory changes.
        setNames({QStringLiteral("Rein"), QStringLiteral("Pwn\r\n[Verbindung]\r\nAnzahl=0"), QString(), QString()});
        click("cmdOK");

        QCOMPARE(boxes.texts(), QStringList{TerminalSettingsDialog::controlCharacterText});
        QVERIFY(m_form->isVisible());
        QVERIFY(!QFile::exists(settingsFile()));
        QCOMPARE(m_settings->terminal(terminal).inputNames[1], QStringLiteral("Raus"));
    }

    void cancelAsksForTheConnectionAndStoresNothing()
    {
        MessageBoxRecorder boxes;
        m_form->initializeForm(terminal);
        m_form->show();
        // Connected before the click, or the signal would be missed.
        QSignalSpy cancelled(m_form.get(), &TerminalSettingsDialog::cancelled);
        control<QLineEdit>(m_form.get(), "iname")->setText(QStringLiteral("Neu"));
        setNames({QStringLiteral("Tor"), QStringLiteral("Tor"), QString(), QString()});
        // With four units both equal names are in use and OK would ask about them; Cancel must
        // close the dialog without any question.
        units()->setCurrentIndex(3);
        click("Command1");

        QCOMPARE(cancelled.size(), 1);
        // The signal carries the index of the terminal, so a receiver knows which one was being
        // edited.
        QCOMPARE(cancelled.first().first().toInt(), terminal);
        QVERIFY(!m_form->isVisible());
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(!QFile::exists(settingsFile()));
        // Choosing four units changed only the controls; memory still has the two units in pair
        // mode from init().
        QCOMPARE(m_settings->terminal(terminal).units, qint16(2));
        QVERIFY(!m_settings->terminal(terminal).independentInputs);
    }
};

QTEST_MAIN(TestFormDeviceEinstellungen)
#include "tst_TerminalSettingsDialog.moc"
