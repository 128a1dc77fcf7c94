/*
 * Drives the sabotage options dialog through its widgets and checks what a save or a cancel leaves
 * in the settings file, in the StationSettings object and in the station database. Every test
 * starts in a fresh program directory from init(), then calls open(), which puts start values into
 * the settings and shows a dialog built on them. save() and the widget accessors work on that
 * dialog, so open() has to come first.
 */
#include "core/storage/Database.h"
#include "station/SabotageOptionsDialog.h"
#include "tests/support/TerminalFixture.h"
#include "tests/support/UiTestSupport.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Handed to ReadINI as the default. A key absent from the file then compares unequal to "True",
// "False" or a number, so the test fails with a visible mark.
const QString missing = QStringLiteral("<fehlt>");

QString ini(const QString& key)
{
    return ReadINI(settingsFile(), QStringLiteral("Sabotage"), key, missing);
}

} // namespace

class TestFormSabotageOptions : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<StationSettings> m_settings;
    // Declared after the settings it is built on, so that implicit destruction, which runs in
    // reverse order, would also take the dialog first.
    std::unique_ptr<SabotageOptionsDialog> m_form;

    QCheckBox* monitoring() const { return control<QCheckBox>(m_form.get(), "chkSabotage"); }
    QLineEdit* seconds() const { return control<QLineEdit>(m_form.get(), "txtSabotageSekunden"); }
    // isVisibleTo() asks whether the frame would show if the form does, so the answer reflects the
    // dialog's own switching and not the state of the screen.
    bool timeShown() const { return control<QFrame>(m_form.get(), "Frame1")->isVisibleTo(m_form.get()); }

    // Sets the values in memory without writing the settings file; the tests that expect no file
    // after a cancel or a refusal rely on this. A second call replaces the dialog.
    void open(bool aktiv, int anzSekunden)
    {
        m_settings->setSabotage(aktiv, anzSekunden);
        m_form = std::make_unique<SabotageOptionsDialog>(*m_settings);
        m_form->show();
    }

    // Sets the box and the time as a user would and presses Übernehmen.
    void save(bool aktiv, const QString& text)
    {
        // click() toggles, so it is sent just when the box differs from the wanted state.
        if (monitoring()->isChecked() != aktiv)
            monitoring()->click();
        seconds()->setText(text);
        control<QPushButton>(m_form.get(), "btnOK")->click();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        m_settings = std::make_unique<StationSettings>(settingsFile());
    }

    void cleanup()
    {
        // The dialog goes before the settings it refers to, and the directory goes last.
        m_form.reset();
        m_settings.reset();
        m_dir.reset();
    }

    void openingShowsTheTimeOnlyWhileMonitoring()
    {
        open(false, 25);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Sabotage Optionen"));
        QVERIFY(!monitoring()->isChecked());
        QVERIFY(!timeShown());
        QCOMPARE(seconds()->text(), QStringLiteral("25"));
        for (const char* label : {"Label3", "Label4", "Label5"})
            QVERIFY(control<QLabel>(m_form.get(), label)->isVisible());

        monitoring()->click();
        QVERIFY(timeShown());
        monitoring()->click();
        QVERIFY(!timeShown());

        open(true, 20);
        QVERIFY(monitoring()->isChecked());
        QVERIFY(timeShown());
        QCOMPARE(seconds()->text(), QStringLiteral("20"));
    }

    void savingStoresMonitoringAndTime_data()
    {
        QTest::addColumn<bool>("aktiv");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("isOn");
        QTest::addColumn<int>("stored");
        QTest::newRow("45 seconds") << true << QStringLiteral("45") << QStringLiteral("True") << 45;
        QTest::newRow("one second") << true << QStringLiteral("1") << QStringLiteral("True") << 1;
        QTest::newRow("longest time") << true << QStringLiteral(" 32767 ") << QStringLiteral("True") << 32767;
        QTest::newRow("off with a time") << false << QStringLiteral("30") << QStringLiteral("False") << 30;
        // The typed letters are dropped without a message and the 20 seconds set by open() stay.
        QTest::newRow("off, hidden letters keep the time")
            << false << QStringLiteral("abc") << QStringLiteral("False") << 20;
    }

    void savingStoresMonitoringAndTime()
    {
        QFETCH(bool, aktiv);
        QFETCH(QString, typed);
        QFETCH(QString, isOn);
        QFETCH(int, stored);
        MessageBoxRecorder boxes;
        // Starts from the opposite state, so save() has to click the box in each row. The 20
        // seconds differ from the numbers typed, which shows that a stored 45 came from the field.
        open(!aktiv, 20);
        save(aktiv, typed);

        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(!m_form->isVisible());
        QCOMPARE(ini(QStringLiteral("isOn")), isOn);
        QCOMPARE(ini(QStringLiteral("anzSekunden")), QString::number(stored));
        QCOMPARE(m_settings->sabotageEnabled(), aktiv);
        QCOMPARE(m_settings->sabotageSeconds(), stored);

        // What was stored is what the station loads at its next start.
        const StationSettings loaded(settingsFile());
        QCOMPARE(loaded.sabotageEnabled(), aktiv);
        QCOMPARE(loaded.sabotageSeconds(), stored);
    }

    void timesThatAreNoWholeSecondsAreRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters") << QStringLiteral("abc");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("negative") << QStringLiteral("-3");
        QTest::newRow("fraction") << QStringLiteral("4.5");
        QTest::newRow("beyond 16 bits") << QStringLiteral("32768");
        QTest::newRow("empty") << QString();
    }

    // Starts switched off with 20 seconds and tries to switch on, so a half-applied save would
    // show up in either value.
    void timesThatAreNoWholeSecondsAreRefused()
    {
        QFETCH(QString, typed);
        MessageBoxRecorder boxes;
        open(false, 20);
        save(true, typed);

        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Ungültige Eingabe"));
        QCOMPARE(boxes.shown().first().text,
                 QStringLiteral("Bitte geben Sie die Sekunden als ganze Zahl von 1 bis 32767 ein."));
        QVERIFY(m_form->isVisible());
        // open() wrote nothing, so a file here could come only from the refused save.
        QVERIFY(!QFile::exists(settingsFile()));
        QVERIFY(!m_settings->sabotageEnabled());
        QCOMPARE(m_settings->sabotageSeconds(), 20);
    }

    // The connection is opened before the dialog, so the table that appears after save() is seen
    // through the same handle that did not list it before.
    void switchingMonitoringOnCreatesTheEventTable()
    {
        {
            QSqlDatabase db = openDatabase(databaseFile(), stationConnectionName, OpenMode::ReadWrite).db;
            QVERIFY(!db.tables().contains(QStringLiteral("tblSabotage")));
            open(false, 20);
            save(true, QStringLiteral("20"));
            QVERIFY(db.tables().contains(QStringLiteral("tblSabotage")));
            // Listing the table proves its name; inserting an event proves that its columns fit
            // what insertEvent() writes.
            QVERIFY(insertEvent(db, QStringLiteral("Nordtür"), QStringLiteral("IN1"), Grund::sabotageGestartet,
                                QStringLiteral(" test ")));
        }
        // The inner scope has dropped db by now. Qt expects no QSqlDatabase handle in use when a
        // connection is removed.
        closeDatabase(stationConnectionName);
    }

    void cancelStoresNothing()
    {
        open(true, 20);
        // Both values are changed before cancelling, so the comparison with true and 20 covers the
        // box and the time.
        monitoring()->click();
        seconds()->setText(QStringLiteral("9"));
        control<QPushButton>(m_form.get(), "cmdCancel")->click();
        QVERIFY(!m_form->isVisible());
        QVERIFY(!QFile::exists(settingsFile()));
        QVERIFY(m_settings->sabotageEnabled());
        QCOMPARE(m_settings->sabotageSeconds(), 20);
    }
};

QTEST_MAIN(TestFormSabotageOptions)
#include "tst_SabotageOptionsDialog.moc"
