/*
 * Tests the password prompt for its two purposes, unlocking corrections and exporting the log,
 * together with the password functions behind it. An accepted correction password emits a signal
 * and closes the prompt; an accepted export password writes the rows of the database to
 * log_alt.txt and reports the result in a message box. Export tests fill a database file in a
 * temporary directory and then open the station's named connection, which has to be open before
 * the button is clicked. The last two tests change the password setting itself, once properly and
 * once with a damaged value.
 */
#include "core/maintenance/Passwords.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "station/PasswordPrompt.h"
#include "tests/support/MaintenanceFixture.h"
#include "tests/support/UiTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// The station's shared connection, open while the object lives.
class SharedConnection {
public:
    // The result is only remembered, so a test has to check ok() before it relies on the
    // connection. Declare the object after the temporary directory: it is then destroyed first and
    // closes the database before the directory goes.
    SharedConnection() { m_opened = openDatabase(databaseFile(), stationConnectionName, OpenMode::ReadWrite).ok(); }
    ~SharedConnection() { closeDatabase(stationConnectionName); }
    bool ok() const { return m_opened; }

private:
    bool m_opened = false;
};

// The label is empty after an accepted entry and holds the refusal after a wrong one.
QString statusText(const PasswordPrompt& prompt)
{
    return control<QLabel>(&prompt, "Panel1")->text();
}

// setText replaces the previous entry, so one prompt can be used for several attempts. click()
// also works on a prompt that has not been shown, which some tests make use of.
void enter(PasswordPrompt& prompt, const char* button, const QString& password)
{
    control<QLineEdit>(&prompt, "passwd")->setText(password);
    control<QPushButton>(&prompt, button)->click();
}

// The carriage return is the line break within the message and belongs to the exact comparison.
const QString successText = QStringLiteral("Konvertierung erfolgreich !\rEinträge sind in der Datei log_alt.txt im "
                                           "Programmverzeichnis zu finden.");

} // namespace

class TestFormConvert : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheButtonOfItsPurposeAndMasksTheEntry_data()
    {
        QTest::addColumn<bool>("korrektur");
        QTest::newRow("correction") << true;
        QTest::newRow("export") << false;
    }
    void showsTheButtonOfItsPurposeAndMasksTheEntry()
    {
        QFETCH(bool, korrektur);
        PasswordPrompt prompt(korrektur ? PasswordPrompt::Zweck::Korrektur : PasswordPrompt::Zweck::Export);
        // A child widget counts as visible only when its window is shown, so without this both
        // button checks would read false.
        prompt.show();
        QCOMPARE(prompt.windowTitle(), QStringLiteral("Passwort Abfrage"));
        QCOMPARE(control<QLabel>(&prompt, "Label1")->text(), QStringLiteral("Bitte geben Sie das Passwort ein"));
        QCOMPARE(control<QPushButton>(&prompt, "Command1")->isVisible(), korrektur);
        QCOMPARE(control<QPushButton>(&prompt, "Command2")->isVisible(), !korrektur);
        QCOMPARE(control<QLineEdit>(&prompt, "passwd")->echoMode(), QLineEdit::Password);
    }

    // Blanks are not trimmed, so a correct password with a blank before or after it is refused.
    // The password of the other purpose and an empty entry are refused as well.
    void correctionPasswordIgnoresCaseButNotBlanks_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("as given") << "WALDBIENE" << true;
        QTest::newRow("lower case") << "waldbiene" << true;
        QTest::newRow("mixed case") << "WaldBiene" << true;
        QTest::newRow("leading blank") << " WALDBIENE" << false;
        QTest::newRow("trailing blank") << "waldbiene " << false;
        QTest::newRow("the export password") << "PLUVIO" << false;
        QTest::newRow("empty") << "" << false;
    }
    void correctionPasswordIgnoresCaseButNotBlanks()
    {
        QFETCH(QString, entry);
        QFETCH(bool, accepted);
        TempProgramDir dir;
        PasswordPrompt prompt(PasswordPrompt::Zweck::Korrektur);
        prompt.show();
        // The spy has to be connected before the click, since the signal is emitted while the
        // click is handled.
        QSignalSpy unlocked(&prompt, &PasswordPrompt::correctionAccepted);
        enter(prompt, "Command1", entry);
        // Acceptance gives exactly one signal and hides the prompt. Refusal gives no signal, keeps
        // the prompt open and fills the status text.
        QCOMPARE(unlocked.size(), accepted ? 1 : 0);
        QCOMPARE(prompt.isVisible(), !accepted);
        QCOMPARE(statusText(prompt), accepted ? QString() : QStringLiteral("Falsches Passwort !"));
        // The prompt leaves the entry in the field whether it was accepted or not.
        QCOMPARE(control<QLineEdit>(&prompt, "passwd")->text(), entry);
    }

    void exportPasswordIgnoresCaseButNotBlanks_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("as given") << "PLUVIO" << true;
        QTest::newRow("lower case") << "pluvio" << true;
        QTest::newRow("leading blank") << " pluvio" << false;
        QTest::newRow("trailing blank") << "PLUVIO " << false;
        QTest::newRow("the correction password") << "WALDBIENE" << false;
    }
    void exportPasswordIgnoresCaseButNotBlanks()
    {
        QFETCH(QString, entry);
        QFETCH(bool, accepted);
        TempProgramDir dir;
        // One row is enough here; the test is about whether the export runs at all, not about its
        // content.
        DatabaseFile(databaseFile())
            .insert({{QStringLiteral("Hof"), QStringLiteral("IN1"), QStringLiteral("2024-03-12"), 8, 15}});
        SharedConnection conn;
        QVERIFY(conn.ok());
        MessageBoxRecorder boxes;
        PasswordPrompt prompt(PasswordPrompt::Zweck::Export);
        prompt.show();
        enter(prompt, "Command2", entry);
        QCOMPARE(prompt.isVisible(), !accepted);
        // A refused password must not leave a file behind, not even an empty one.
        QCOMPARE(QFileInfo::exists(dir.file(QStringLiteral("log_alt.txt"))), accepted);
        QCOMPARE(boxes.texts(), accepted ? QStringList{successText} : QStringList());
        QCOMPARE(statusText(prompt), accepted ? QString() : QStringLiteral("Falsches Passwort !"));
    }

    // Each row becomes a line with day/month/year, the full hour and the count: 2024-03-12, hour
    // 8, count 15 gives "12/03/2024 08:00 15". Terminal and input names do not appear. A null
    // count leaves nothing after the blank, as in "01/12/2024 00:00 ".
    void exportWritesEveryRowAndAppendsOnTheNextRun()
    {
        TempProgramDir dir;
        DatabaseFile(databaseFile())
            .insert({
                {QStringLiteral("Hof"), QStringLiteral("IN1"), QStringLiteral("2024-03-12"), 8, 15},
                {QStringLiteral("Hof"), QStringLiteral("OUT1"), QStringLiteral("2024-03-12"), 8, 14},
                {QStringLiteral("Tor"), QStringLiteral("IN1"), QStringLiteral("2024-03-12"), 10, 7},
                {QStringLiteral("Tor"), QStringLiteral("IN1"), QStringLiteral("2024-12-01"), 0, null()},
                {QStringLiteral("Tor"), QStringLiteral("IN1"), QStringLiteral("2025-01-31"), 23, 120},
            });
        SharedConnection conn;
        QVERIFY(conn.ok());
        // one line a row, in the order the database delivers them
        const QStringList lines = {"12/03/2024 08:00 15", "12/03/2024 08:00 14", "12/03/2024 10:00 7",
                                   "01/12/2024 00:00 ", "31/01/2025 23:00 120"};
        MessageBoxRecorder boxes;
        QByteArray first;
        // The second run has to append to the file of the first and not overwrite it.
        for (int run = 1; run <= 2; ++run) {
            PasswordPrompt prompt(PasswordPrompt::Zweck::Export);
            enter(prompt, "Command2", QStringLiteral("pluvio"));
            const QByteArray content = dir.read(QStringLiteral("log_alt.txt"));
            QVERIFY(content.endsWith("\r\n"));
            // In the first run the prefix is empty and matches anything. In the second it is the
            // whole earlier content, which must stand unchanged at the start of the file.
            QVERIFY(content.startsWith(first));
            // Cuts off what earlier runs wrote and compares only the new lines. Both sides are
            // sorted, so a missing, extra or doubled line fails the test but a different order
            // does not.
            QCOMPARE(sorted(textLines(content.mid(first.size()))), sorted(lines));
            first = content;
        }
        QCOMPARE(boxes.texts(), QStringList({successText, successText}));
        QCOMPARE(boxes.shown().first().title, MessageBox::programTitle());
    }

    // An export without rows still counts as a success: the file is created with no content and
    // the usual message appears.
    void exportOfAnEmptyTableCreatesTheFile()
    {
        TempProgramDir dir;
        DatabaseFile(databaseFile()).insert({});
        SharedConnection conn;
        QVERIFY(conn.ok());
        MessageBoxRecorder boxes;
        PasswordPrompt prompt(PasswordPrompt::Zweck::Export);
        enter(prompt, "Command2", QStringLiteral("PLUVIO"));
        QVERIFY(QFileInfo::exists(dir.file(QStringLiteral("log_alt.txt"))));
        QCOMPARE(dir.read(QStringLiteral("log_alt.txt")), QByteArray());
        QCOMPARE(boxes.texts(), QStringList{successText});
    }

    // There is neither a database nor a shared connection, and the password is right, so the
    // failure can only come from the export. The prompt stays open, unlike after a successful run.
    void exportWithoutTheDatabaseReportsTheFailure()
    {
        TempProgramDir dir;
        MessageBoxRecorder boxes;
        PasswordPrompt prompt(PasswordPrompt::Zweck::Export);
        prompt.show();
        enter(prompt, "Command2", QStringLiteral("PLUVIO"));
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY(boxes.texts().first().startsWith(QStringLiteral("Konvertierung fehlgeschlagen !")));
        QVERIFY(prompt.isVisible());
        QVERIFY(QString::fromUtf8(dir.read(QStringLiteral("error.log")))
                    .contains(QStringLiteral("K:  Public Sub export ")));
    }

    void configuredPasswordsReplaceTheBuiltInOnes()
    {
        TempProgramDir dir;
        QVERIFY(setPasswort(Passwort::Korrektur, QStringLiteral("Neue Biene 7")));
        const QByteArray settings = dir.read(QStringLiteral("einstellung.ini"));
        // Looks for a part of the password in upper case, so a trace of it in any case would be
        // found in the file.
        QVERIFY(!settings.toUpper().contains("BIENE"));

        QVERIFY(passwortStimmt(Passwort::Korrektur, QStringLiteral("neue biene 7")));
        QVERIFY(passwortStimmt(Passwort::Korrektur, QStringLiteral("NEUE BIENE 7")));
        QVERIFY(!passwortStimmt(Passwort::Korrektur, QStringLiteral("WALDBIENE")));
        QVERIFY(!passwortStimmt(Passwort::Korrektur, QStringLiteral("neue biene 7 ")));
        // Setting one password leaves the other purpose on its built-in value.
        QVERIFY(passwortStimmt(Passwort::Export, QStringLiteral("PLUVIO")));

        // Both attempts use the same prompt: the built-in password gives no signal, and that
        // refusal does not block the new password entered next.
        PasswordPrompt prompt(PasswordPrompt::Zweck::Korrektur);
        QSignalSpy unlocked(&prompt, &PasswordPrompt::correctionAccepted);
        enter(prompt, "Command1", QStringLiteral("WALDBIENE"));
        QCOMPARE(unlocked.size(), 0);
        enter(prompt, "Command1", QStringLiteral("Neue Biene 7"));
        QCOMPARE(unlocked.size(), 1);
    }

    // The setting holds plain text where a derived value is expected, and that text equals the
    // built-in export password. It would pass if the setting were compared as plain text or if a
    // damaged value fell back to the built-in one, so refusing it rules out both.
    void aDamagedPasswordSettingLetsNothingPass()
    {
        TempProgramDir dir;
        QVERIFY(WriteINI(settingsFile(), QStringLiteral("Passwoerter"), QStringLiteral("export"),
                         QStringLiteral("PLUVIO")));
        QVERIFY(!passwortStimmt(Passwort::Export, QStringLiteral("PLUVIO")));
        QVERIFY(!passwortStimmt(Passwort::Export, QStringLiteral("")));
        const QString log = QString::fromUtf8(dir.read(QStringLiteral("error.log")));
        // The log names the damaged setting so that it can be found, but must not repeat its
        // value.
        QVERIFY(log.contains(QStringLiteral("Passwoerter/export")));
        QVERIFY(!log.contains(QStringLiteral("PLUVIO")));
    }
};

QTEST_MAIN(TestFormConvert)
#include "tst_PasswordPrompt.moc"
