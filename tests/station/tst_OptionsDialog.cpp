/*
 * Drives the options dialog of a running station that is connected to simulated terminals on
 * loopback addresses. init() starts the terminals, then the main window, then opens the dialog on
 * the main window's settings, so every test begins from the same stored file and live connections.
 * Each test fills in fields, presses a button and then compares four things: the settings file,
 * the settings in memory, the terminal windows and the connections the terminals have accepted. A
 * save must change all of them together, a refusal or a cancel none.
 */
#include "station/MainWindow.h"
#include "station/OptionsDialog.h"
#include "station/TerminalWindow.h"
#include "tests/support/TerminalFixture.h"
#include "tests/support/UiTestSupport.h"
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// Returned by ReadINI when it has no value for a key, so a failed comparison shows plainly that
// the key was missing.
const QString missing = QStringLiteral("<fehlt>");
// One more than the two terminals in the stored settings, so that raising the count to 3 finds a
// listening terminal at the third address.
constexpr int simulatedTerminals = 3;

// Adresse2 is stored although only two terminals are in use, which lets a test raise the count
// without entering an address. Stunde is written with a leading zero to show that the dialog
// displays the number and not the text.
const QByteArray storedSettings = "[Verbindung]\r\nAnzahl=2\r\nAdresse0=127.0.57.1\r\nAdresse1=127.0.57.2\r\n"
                                  "Adresse2=127.0.57.3\r\nMinutenIntervall=45\r\nZaehlimpuls=0\r\n"
                                  "[Synchronisation]\r\nStunde=07\r\nMinute=5\r\n[Sabotage]\r\nisOn=False\r\n";

QString ini(const QString& section, const QString& key)
{
    // Reads the file itself, so a test sees what was really written, apart from what the settings
    // object holds in memory.
    return ReadINI(settingsFile(), section, key, missing);
}

} // namespace

// Holds a complete station with its open dialog. The members depend on each other from bottom to
// top: the dialog uses the window's settings, and the window connects to the terminals and works
// in the directory.
class TestFormOptions : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgramDir> m_dir;
    // Entry i listens on 127.0.57.(i + 1), the address stored as Adresse i, so it is the
    // counterpart of device(i) in the main window.
    std::vector<std::unique_ptr<SimulatedTerminal>> m_terminals;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<OptionsDialog> m_form;
    QByteArray m_settings; // the file once the station has started

    QLineEdit* field(const char* name) const { return control<QLineEdit>(m_form.get(), name); }
    void click(const char* button) const { control<QPushButton>(m_form.get(), button)->click(); }

    // Takes a snapshot of the windows in all slots, null where a slot is empty. A QPointer turns
    // null when its window is deleted, which is how a test can tell a rebuilt window from one that
    // was kept; a plain pointer would dangle.
    std::vector<QPointer<TerminalWindow>> devices() const
    {
        std::vector<QPointer<TerminalWindow>> result;
        for (int i = 0; i < maxTerminals; ++i)
            result.emplace_back(m_main->device(i));
        return result;
    }

    // The stored file has the terminals send pulses: they answer no poll for states until the
    // station is switched to input states, or every answer would count as a pulse.
    void switchToInputStates()
    {
        for (const auto& terminal : m_terminals)
            terminal->setAnswering(true);
        // The stored Zaehlimpuls=0 leaves the box unticked at opening, so one click ticks it. The
        // change takes effect only with the save that follows.
        control<QCheckBox>(m_form.get(), "chkZaehlImpuls")->click();
    }

    void openOptions()
    {
        m_form = std::make_unique<OptionsDialog>(m_main->settings());
        m_form->show();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        m_dir->write(QStringLiteral("einstellung.ini"), storedSettings);
        // The terminals listen before the main window starts, so its first connection attempts
        // already find them.
        for (int i = 0; i < simulatedTerminals; ++i) {
            m_terminals.push_back(
                std::make_unique<SimulatedTerminal>(QHostAddress(QStringLiteral("127.0.57.%1").arg(i + 1))));
            m_terminals.back()->setAnswering(false);
            QVERIFY(m_terminals.back()->listen());
        }
        m_main = std::make_unique<MainWindow>();
        QVERIFY(m_main->startUp());
        // Only the two configured terminals are waited for; the third gets no connection while the
        // count is 2.
        QTRY_VERIFY(m_terminals[0]->inputConnected() && m_terminals[1]->inputConnected());
        // Read back after the start instead of compared with storedSettings, so anything the start
        // itself writes is not mistaken for a change by the dialog.
        m_settings = m_dir->read(QStringLiteral("einstellung.ini"));
        openOptions();
    }

    void cleanup()
    {
        // The dialog goes first because it was built on settings that belong to the main window;
        // the terminals stay until the window with its connections is gone.
        m_form.reset();
        m_main.reset();
        m_terminals.clear();
        m_dir.reset();
    }

    void openingShowsTheOptionsInMemory()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Optionen"));
        QCOMPARE(field("txtAnzahl")->text(), QStringLiteral("2"));
        QCOMPARE(field("txtCheckConnectionInterval")->text(), QStringLiteral("45"));
        // Stored as 07 and shown as 7: the dialog displays the parsed number.
        QCOMPARE(field("hh")->text(), QStringLiteral("7"));
        QCOMPARE(field("mm")->text(), QStringLiteral("5"));
        QVERIFY(!control<QCheckBox>(m_form.get(), "chkZaehlImpuls")->isChecked());
        QVERIFY(control<QPushButton>(m_form.get(), "cmdSave")->isDefault());
    }

    void savingRebuildsEveryTerminalWindow_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("terminals");
        // Saving the same count must rebuild the windows too, since the interval, the time and the
        // input mode have changed.
        QTest::newRow("unchanged count") << QStringLiteral("2") << 2;
        QTest::newRow("one more") << QStringLiteral("3") << 3;
        // The blanks around the digit are accepted and do not reach the file.
        QTest::newRow("one less") << QStringLiteral(" 1 ") << 1;
    }

    void savingRebuildsEveryTerminalWindow()
    {
        QFETCH(QString, count);
        QFETCH(int, terminals);
        MessageBoxRecorder boxes;
        // The snapshot and the connection count are taken before the save, as both are compared
        // with the state afterwards.
        const auto before = devices();
        const int firstConnections = m_terminals[0]->acceptedInputConnections();
        field("txtAnzahl")->setText(count);
        field("txtCheckConnectionInterval")->setText(QStringLiteral("15"));
        field("hh")->setText(QStringLiteral("06"));
        field("mm")->setText(QStringLiteral("30"));
        switchToInputStates();
        click("cmdSave");

        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(!m_form->isVisible());
        // Both old windows are already deleted when click() returns, even where the count stayed
        // the same.
        QVERIFY(!before[0] && !before[1]);
        // Slots below the count have a window and the others are empty: with a count of 1,
        // device(0) exists and device(1) and device(2) are null.
        for (int i = 0; i < simulatedTerminals; ++i)
            QCOMPARE(m_main->device(i) != nullptr, i < terminals);
        QCOMPARE(ini(QStringLiteral("Verbindung"), QStringLiteral("Anzahl")), count.trimmed());
        QCOMPARE(ini(QStringLiteral("Verbindung"), QStringLiteral("MinutenIntervall")), QStringLiteral("15"));
        QCOMPARE(ini(QStringLiteral("Verbindung"), QStringLiteral("Zaehlimpuls")), QStringLiteral("1"));
        // The file keeps the hour as typed, 06, while the settings in memory hold the number 6.
        QCOMPARE(ini(QStringLiteral("Synchronisation"), QStringLiteral("Stunde")), QStringLiteral("06"));
        QCOMPARE(ini(QStringLiteral("Synchronisation"), QStringLiteral("Minute")), QStringLiteral("30"));
        const StationSettings& settings = m_main->settings();
        QCOMPARE(settings.terminalCount(), terminals);
        QCOMPARE(settings.connectionCheckMinutes(), 15);
        QCOMPARE(settings.synchronizeHour(), 6);
        QCOMPARE(settings.synchronizeMinute(), 30);
        QVERIFY(settings.countsInputStates());

        // The new windows connect again; a terminal no longer configured loses its connection.
        QTRY_COMPARE(m_terminals[0]->acceptedInputConnections(), firstConnections + 1);
        // Goes over all three simulated terminals, so that it also sees the second one lose its
        // connection when the count drops to 1. The link comes online only because
        // switchToInputStates() made the terminals answer.
        for (int i = 0; i < simulatedTerminals; ++i) {
            QTRY_COMPARE(m_terminals[i]->inputConnected(), i < terminals);
            if (i < terminals)
                QTRY_VERIFY(m_main->device(i)->link().isOnline());
        }

        // A newly opened dialog shows the saved options, the hour again without its leading zero.
        openOptions();
        QCOMPARE(field("hh")->text(), QStringLiteral("6"));
        QCOMPARE(field("txtAnzahl")->text(), QString::number(terminals));
    }

    // The counting method is offered as it is set, stored as chosen, and the rebuilt terminals count
    // by it: someone halting in the first beam for a second, whom the edges' window loses, counts.
    void countingMethodIsSavedAndCountedBy()
    {
        auto* method = control<QComboBox>(m_form.get(), "cboZaehlverfahren");
        QCOMPARE(control<QLabel>(m_form.get(), "lblZaehlverfahren")->text(),
                 QStringLiteral("Zählverfahren der Richtungseingänge"));
        QCOMPARE(method->count(), 2);
        // The stored file has no Zaehlverfahren key, so this is the method the station uses
        // without one.
        QCOMPARE(method->currentText(), QStringLiteral("Flanken im Zeitfenster (0,5 s)"));
        method->setCurrentIndex(method->findText(QStringLiteral("Folge der Lichtschranken")));
        // The method is for input states.
        switchToInputStates();
        click("cmdSave");
        QCOMPARE(ini(QStringLiteral("Verbindung"), QStringLiteral("Zaehlverfahren")), QStringLiteral("Folge"));
        QCOMPARE(m_main->settings().countingMethod(), PassageDetector::Method::Sequence);

        // The save replaced the window, so the test first waits for the new one and its link
        // before it changes any input.
        QTRY_VERIFY(m_main->device(0) && m_main->device(0)->link().isOnline());
        SimulatedTerminal& terminal = *m_terminals[0];
        // One person walks through: only the second bit, then both, then only the first, then
        // none. The second spent in the first state is longer than the 0.5 s window, so counting
        // by edges in that window would not pair them.
        terminal.setInputByte(0x02);
        QTest::qWait(1000);
        for (const quint8 bits : std::initializer_list<quint8>{0x03, 0x01, 0x00}) {
            terminal.setInputByte(bits);
            // Leaves each state standing for a moment, so that the station can see it before the
            // next one replaces it.
            QTest::qWait(150);
        }
        QTRY_COMPARE(m_main->device(0)->link().dayTotal(0), 1);
        // The passage belongs to one direction only; the opposite input must not count it as well.
        QCOMPARE(m_main->device(0)->link().dayTotal(1), 0);

        openOptions();
        QCOMPARE(control<QComboBox>(m_form.get(), "cboZaehlverfahren")->currentText(),
                 QStringLiteral("Folge der Lichtschranken"));
    }

    void refusedOptionsChangeNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString count =
            QStringLiteral("Bitte geben Sie als Anzahl der vorhandenen Tallero eine ganze Zahl von 0 bis 51 ein.");
        const QString interval = QStringLiteral(
            "Bitte geben Sie für die Kontrolle der Verbindung eine ganze Zahl von Minuten von 0 bis 32767 ein.");
        // Hour and minute share one message, so the rows for either field expect the same text.
        const QString time = QStringLiteral("Bitte geben Sie als Uhrzeit der Synchronisation eine Stunde von 0 bis 23 "
                                            "und eine Minute von 0 bis 59 ein.");
        QTest::newRow("count in words") << QStringLiteral("txtAnzahl") << QStringLiteral("zwei") << count;
        // 51 is the highest count accepted, so 52 is the first value above it.
        QTest::newRow("count above the table") << QStringLiteral("txtAnzahl") << QStringLiteral("52") << count;
        QTest::newRow("negative count") << QStringLiteral("txtAnzahl") << QStringLiteral("-1") << count;
        QTest::newRow("fractional count") << QStringLiteral("txtAnzahl") << QStringLiteral("2.5") << count;
        QTest::newRow("empty count") << QStringLiteral("txtAnzahl") << QString() << count;
        QTest::newRow("interval letters")
            << QStringLiteral("txtCheckConnectionInterval") << QStringLiteral("x") << interval;
        // 40000 is a proper whole number and fails only by the upper limit of 32767.
        QTest::newRow("interval too large")
            << QStringLiteral("txtCheckConnectionInterval") << QStringLiteral("40000") << interval;
        QTest::newRow("hour 24") << QStringLiteral("hh") << QStringLiteral("24") << time;
        QTest::newRow("minute 60") << QStringLiteral("mm") << QStringLiteral("60") << time;
        QTest::newRow("hour empty") << QStringLiteral("hh") << QString() << time;
    }

    void refusedOptionsChangeNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, message);
        MessageBoxRecorder boxes;
        const auto before = devices();
        // If the windows were rebuilt after all, the terminal would accept another connection and
        // this number would rise.
        const int firstConnections = m_terminals[0]->acceptedInputConnections();
        control<QLineEdit>(m_form.get(), name)->setText(text);
        click("cmdSave");

        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Ungültige Eingabe"));
        QCOMPARE(boxes.shown().first().text, message);
        QVERIFY(m_form->isVisible());
        // The whole file is compared, so not even a valid field next to the refused one may have
        // been written.
        QCOMPARE(m_dir->read(QStringLiteral("einstellung.ini")), m_settings);
        // Checked on its own because two snapshots of deleted windows would be all null and still
        // compare equal.
        QVERIFY(before[0] && before[1]);
        QCOMPARE(devices(), before);
        QVERIFY(m_main->device(0)->link().isOnline());
        QCOMPARE(m_terminals[0]->acceptedInputConnections(), firstConnections);
        QCOMPARE(m_main->settings().terminalCount(), 2);
        QCOMPARE(m_main->settings().synchronizeHour(), 7);
    }

    void cancelKeepsTheWindowsAndTheFile()
    {
        MessageBoxRecorder boxes;
        const auto before = devices();
        // A value that the save button would accept, so nothing but the choice of button keeps it
        // from being stored.
        field("txtAnzahl")->setText(QStringLiteral("3"));
        click("Command1");
        QVERIFY(!m_form->isVisible());
        QVERIFY(boxes.shown().isEmpty());
        QCOMPARE(m_dir->read(QStringLiteral("einstellung.ini")), m_settings);
        QVERIFY(before[0] && before[1]);
        QCOMPARE(devices(), before);
        QCOMPARE(m_main->settings().terminalCount(), 2);
    }
};

QTEST_MAIN(TestFormOptions)
#include "tst_OptionsDialog.moc"
