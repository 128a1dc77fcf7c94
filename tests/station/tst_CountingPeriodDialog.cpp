/*
 * Drives the dialog that sets the begin and end of the counting period, clicking its controls and
 * comparing the outcome in the message boxes, the StationSettings object and the settings file.
 * Before each test a fresh program directory gets a known settings file and the settings object is
 * made from it; the dialog is then built on that object and writes back into it. Refused and
 * cancelled input must leave memory and file as they were, while accepted input must reach both.
 */
#include "station/CountingPeriodDialog.h"
#include "tests/support/TerminalFixture.h"
#include "tests/support/UiTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Handed to ReadINI as the fallback. No expected value equals it, so a key that is absent from the
// file cannot pass for a stored one.
const QString missing = QStringLiteral("<fehlt>");
// Has no [Zeiten] section, so a test starts with the period 00:00 to 23:59 on the same day. Tests
// that expect no saving compare the whole file with these bytes, so the CRLF line ends count too.
const QByteArray storedSettings = "[Verbindung]\r\nAnzahl=1\r\nAdresse0=127.0.7.1\r\n"
                                  "[FensterPosition]\r\nLeftPos=3000\r\nTopPos=1500\r\n";

// Reads from disk, not from m_settings, so a value that was changed in memory but not saved is
// noticed.
QString ini(const QString& section, const QString& key)
{
    return ReadINI(settingsFile(), section, key, missing);
}

} // namespace

// The dialog works on the settings object, and that object on the directory's file, so the members
// are created in the order directory, settings, dialog and released in reverse.
class TestFormResetZeit : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<StationSettings> m_settings;
    std::unique_ptr<CountingPeriodDialog> m_form;

    QRadioButton* optTag(int k) const
    {
        return control<QRadioButton>(m_form.get(), QStringLiteral("optTag_%1").arg(k));
    }

    // Types the period into a freshly opened dialog and confirms it.
    void enter(const QString& start, const QString& end, bool nextDay)
    {
        // A new dialog per call, so the fields start from the settings in memory. click() runs the
        // handler before it returns, which means that the outcome is settled when enter() ends.
        m_form = std::make_unique<CountingPeriodDialog>(*m_settings);
        m_form->show();
        control<QLineEdit>(m_form.get(), "txtAnfangsZeit")->setText(start);
        control<QLineEdit>(m_form.get(), "txtEndZeit")->setText(end);
        optTag(nextDay ? 1 : 0)->click();
        control<QPushButton>(m_form.get(), "btnOK")->click();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        m_dir->write(QStringLiteral("einstellung.ini"), storedSettings);
        m_settings = std::make_unique<StationSettings>(settingsFile());
    }

    void cleanup()
    {
        m_form.reset();
        m_settings.reset();
        m_dir.reset();
    }

    // "0" is the one text here that means same day; both "1" and the unknown text "ja" select the
    // next-day button.
    void openingShowsThePeriodInMemory_data()
    {
        QTest::addColumn<QString>("tagesUebergreifend");
        QTest::addColumn<int>("selected");
        QTest::newRow("same day") << QStringLiteral("0") << 0;
        QTest::newRow("next day") << QStringLiteral("1") << 1;
        QTest::newRow("any other text") << QStringLiteral("ja") << 1;
    }

    void openingShowsThePeriodInMemory()
    {
        QFETCH(QString, tagesUebergreifend);
        QFETCH(int, selected);
        // Set in memory and not saved, so the dialog must take its values from the object. The end
        // 02:15 lies before the begin 06:30 in the same-day row too: opening shows such a period
        // without judging it.
        m_settings->setCountingPeriod({QStringLiteral("06:30"), QStringLiteral("02:15"), tagesUebergreifend});
        m_form = std::make_unique<CountingPeriodDialog>(*m_settings);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Uhrzeiten für die Zählzeit festlegen"));
        QCOMPARE(control<QLineEdit>(m_form.get(), "txtAnfangsZeit")->text(), QStringLiteral("06:30"));
        QCOMPARE(control<QLineEdit>(m_form.get(), "txtEndZeit")->text(), QStringLiteral("02:15"));
        QVERIFY(optTag(selected)->isChecked());
        QVERIFY(!optTag(1 - selected)->isChecked());
        QVERIFY(control<QPushButton>(m_form.get(), "btnOK")->isDefault());
    }

    // The first eight rows fail on the form or range of a time, the last two on the order of valid
    // times. On the same day, 07:00 to 06:00 ends an hour before it begins. With the next day
    // selected, 02:00 to 06:00 runs four hours past that day's begin at 02:00.
    void refusedPeriodsChangeNothing_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("nextDay");
        QTest::addColumn<QString>("title");
        const QString invalid = QStringLiteral("Ungültige Eingabe");
        QTest::newRow("one-digit hour") << QStringLiteral("8:00") << QStringLiteral("23:59") << false << invalid;
        QTest::newRow("hour 25") << QStringLiteral("25:00") << QStringLiteral("23:59") << false << invalid;
        QTest::newRow("minute 75") << QStringLiteral("08:00") << QStringLiteral("12:75") << false << invalid;
        QTest::newRow("hour 24") << QStringLiteral("06:00") << QStringLiteral("24:00") << true << invalid;
        QTest::newRow("no colon") << QStringLiteral("0800") << QStringLiteral("23:59") << false << invalid;
        QTest::newRow("leading blank") << QStringLiteral(" 08:00") << QStringLiteral("23:59") << false << invalid;
        QTest::newRow("letter") << QStringLiteral("08:00") << QStringLiteral("2a:00") << false << invalid;
        QTest::newRow("empty") << QString() << QStringLiteral("23:59") << false << invalid;
        QTest::newRow("same day backwards")
            << QStringLiteral("07:00") << QStringLiteral("06:00") << false << QStringLiteral("Uhrzeitfehler");
        QTest::newRow("next day overlapping") << QStringLiteral("02:00") << QStringLiteral("06:00") << true
                                              << QStringLiteral("Überlappung der Uhrzeiten");
    }

    void refusedPeriodsChangeNothing()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, nextDay);
        QFETCH(QString, title);
        MessageBoxRecorder boxes;
        enter(start, end, nextDay);

        QCOMPARE(boxes.shown().size(), 1);
        const MessageBox::Shown& box = boxes.shown().first();
        QCOMPARE(box.title, title);
        QCOMPARE(box.buttons, QMessageBox::Ok);
        if (title == QStringLiteral("Ungültige Eingabe")) {
            QCOMPARE(box.text, QStringLiteral("Ungültige Uhrzeit!\rBitte geben Sie als Uhrzeiten immer 2 Ziffern "
                                              "(Stunde) gefolgt von einem Doppelpunkt und weiteren 2 Ziffern "
                                              "(Minuten) ein."));
        } else if (title == QStringLiteral("Uhrzeitfehler")) {
            // Here just the closing request is compared; the size check adds that some explanation
            // stands in front of it.
            QVERIFY(box.text.endsWith(QStringLiteral("\rBitte korrigieren.")));
            QVERIFY(box.text.size() > QStringLiteral("\rBitte korrigieren.").size());
        } else {
            QCOMPARE(box.text, QStringLiteral("Die Endzeit darf sich nicht mit der Anfangszeit des nächsten Tages "
                                              "überschneiden.\rBitte korrigieren."));
        }
        // The dialog stays open for a correction, and neither the file nor the period in memory
        // has moved from the state that init() set up.
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_dir->read(QStringLiteral("einstellung.ini")), storedSettings);
        QCOMPARE(m_settings->countingPeriod().begin, QStringLiteral("00:00"));
        QCOMPARE(m_settings->countingPeriod().end, QStringLiteral("23:59"));
        QCOMPARE(m_settings->countingPeriod().spansMidnight, QStringLiteral("0"));
    }

    // Marks the accepting side of the limits: on the same day the end may equal the begin, and
    // with the next day selected it may reach the begin but not pass it (06:00 to 06:00 is a whole
    // day). The last row equals the starting values in memory, so there the file checks are what
    // shows that saving took place.
    void acceptedPeriodsAreStoredWithTheStationSettings_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("nextDay");
        QTest::addColumn<QString>("tagesUebergreifend");
        QTest::newRow("next day") << QStringLiteral("06:00") << QStringLiteral("02:00") << true << QStringLiteral("1");
        QTest::newRow("whole next day") << QStringLiteral("06:00") << QStringLiteral("06:00") << true
                                        << QStringLiteral("1");
        QTest::newRow("same day, no time")
            << QStringLiteral("08:00") << QStringLiteral("08:00") << false << QStringLiteral("0");
        QTest::newRow("shop hours") << QStringLiteral("08:30") << QStringLiteral("20:00") << false
                                    << QStringLiteral("0");
        QTest::newRow("last minute") << QStringLiteral("00:00") << QStringLiteral("23:59") << false
                                     << QStringLiteral("0");
    }

    void acceptedPeriodsAreStoredWithTheStationSettings()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, nextDay);
        QFETCH(QString, tagesUebergreifend);
        MessageBoxRecorder boxes;
        // A change to terminal 0 that is in memory but not yet on disk. Confirming the dialog
        // saves it as well, which the KUnabhaengig0 check below shows.
        TerminalSettings terminal = m_settings->terminal(0);
        terminal.independentInputs = true;
        m_settings->setTerminalNaming(0, terminal);
        enter(start, end, nextDay);

        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        QCOMPARE(m_settings->countingPeriod().begin, start);
        QCOMPARE(m_settings->countingPeriod().end, end);
        QCOMPARE(m_settings->countingPeriod().spansMidnight, tagesUebergreifend);
        QCOMPARE(ini(QStringLiteral("Zeiten"), QStringLiteral("uhrzeitTagBeginn")), start);
        QCOMPARE(ini(QStringLiteral("Zeiten"), QStringLiteral("uhrzeitTagEnde")), end);
        QCOMPARE(ini(QStringLiteral("Zeiten"), QStringLiteral("tagesUebergreifend")), tagesUebergreifend);
        // Changes made before are saved with them; every other line stays.
        QCOMPARE(ini(QStringLiteral("Verbindung"), QStringLiteral("KUnabhaengig0")), QStringLiteral("1"));
        QCOMPARE(ini(QStringLiteral("Verbindung"), QStringLiteral("Adresse0")), QStringLiteral("127.0.7.1"));
        QCOMPARE(ini(QStringLiteral("FensterPosition"), QStringLiteral("LeftPos")), QStringLiteral("3000"));
        QCOMPARE(ini(QStringLiteral("FensterPosition"), QStringLiteral("TopPos")), QStringLiteral("1500"));
    }

    // With 07:00 as begin, the unchanged end 23:59 and the next day selected, OK would refuse this
    // period as overlapping. No message box after cmdCancel therefore shows that cancelling skips
    // the check.
    void cancelStoresNothing()
    {
        MessageBoxRecorder boxes;
        m_form = std::make_unique<CountingPeriodDialog>(*m_settings);
        m_form->show();
        control<QLineEdit>(m_form.get(), "txtAnfangsZeit")->setText(QStringLiteral("07:00"));
        optTag(1)->click();
        control<QPushButton>(m_form.get(), "cmdCancel")->click();
        QVERIFY(!m_form->isVisible());
        QVERIFY(boxes.shown().isEmpty());
        QCOMPARE(m_dir->read(QStringLiteral("einstellung.ini")), storedSettings);
        QCOMPARE(m_settings->countingPeriod().begin, QStringLiteral("00:00"));
        QCOMPARE(m_settings->countingPeriod().spansMidnight, QStringLiteral("0"));
    }
};

QTEST_MAIN(TestFormResetZeit)
#include "tst_CountingPeriodDialog.moc"
