/*
 * Tests changing a password through the dialog and opening that dialog from the main window's
 * menu. The table-driven test types the old password and the new one twice, confirms, and then
 * checks the outcome in the message shown, in what passwortStimmt accepts and in the files on
 * disk. Each test uses its own temporary program directory, so a changed password does not reach
 * the next row.
 */
#include "core/maintenance/Passwords.h"
#include "station/MainWindow.h"
#include "station/PasswordDialog.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TestPasswordDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty refusal marks a row that must succeed; otherwise it is the exact text expected in
    // the dialog. The first row repeats the new password in different case and still succeeds,
    // because case does not count.
    void newPasswordIsSetOnlyWithTheOldOneAndTwoEqualEntries_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<bool>("settingsWritable");
        QTest::addColumn<QString>("refusal");
        // The column type is int, so the enum values are cast here and cast back in the test.
        const int korrektur = int(Passwort::Korrektur);
        const int export_ = int(Passwort::Export);
        QTest::newRow("correction, changed") << korrektur << "waldbiene"
                                             << "Sommer24"
                                             << "sommer24" << true << QString();
        QTest::newRow("export, changed") << export_ << "PLUVIO"
                                         << "Regen 7"
                                         << "Regen 7" << true << QString();
        // The old password entered here is the valid one for the export, which shows that the two
        // passwords are checked separately.
        QTest::newRow("wrong old password") << korrektur << "PLUVIO"
                                            << "Sommer24"
                                            << "Sommer24" << true << "Falsches Passwort !";
        QTest::newRow("repetition differs")
            << export_ << "pluvio"
            << "Sommer24"
            << "Sommer25" << true << "Die beiden neuen Passwörter stimmen nicht überein.";
        QTest::newRow("empty new password")
            << korrektur << "WALDBIENE" << QString() << QString() << true << "Das neue Passwort darf nicht leer sein.";
        QTest::newRow("settings file cannot be written")
            << korrektur << "WALDBIENE"
            << "Sommer24"
            << "Sommer24" << false
            << "Das Passwort konnte nicht gespeichert werden. Näheres steht in der Datei error.log.";
    }

    void newPasswordIsSetOnlyWithTheOldOneAndTwoEqualEntries()
    {
        QFETCH(int, which);
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, repeated);
        QFETCH(bool, settingsWritable);
        QFETCH(QString, refusal);
        TempProgramDir dir;
        // A directory under the name of the settings file makes writing that file fail without any
        // change to access rights.
        if (!settingsWritable)
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("einstellung.ini")));
        MessageBoxRecorder boxes;
        PasswordDialog dialog;
        dialog.show();
        auto* choice = control<QComboBox>(&dialog, "cmboPasswort");
        // Selects by the stored enum value, so the test does not depend on the order of the
        // entries in the list.
        choice->setCurrentIndex(choice->findData(which));
        // All three fields have to hide what is typed, the old password included.
        for (const char* field : {"txtAltesPasswort", "txtNeuesPasswort", "txtWiederholung"})
            QCOMPARE(control<QLineEdit>(&dialog, field)->echoMode(), QLineEdit::Password);
        // Key events pass through the field as a user's typing would, unlike setText.
        QTest::keyClicks(control<QLineEdit>(&dialog, "txtAltesPasswort"), oldPassword);
        QTest::keyClicks(control<QLineEdit>(&dialog, "txtNeuesPasswort"), newPassword);
        QTest::keyClicks(control<QLineEdit>(&dialog, "txtWiederholung"), repeated);
        control<QPushButton>(&dialog, "cmdOK")->click();

        const auto password = static_cast<Passwort>(which);
        const QByteArray settings = dir.read(QStringLiteral("einstellung.ini"));
        if (refusal.isEmpty()) {
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Das Passwort wurde geändert.")});
            QVERIFY(!dialog.isVisible());
            // Both checks are needed: the new password must be accepted and the old one must have
            // stopped working.
            QVERIFY(passwortStimmt(password, newPassword));
            QVERIFY(!passwortStimmt(password, oldPassword));
            // Shows that a derived value was stored; the prefix names the PBKDF2 scheme with
            // SHA-256.
            QVERIFY(settings.contains("pbkdf2-sha256:"));
        } else {
            // Refusals appear in the label of the open dialog and not in a message box, so the
            // user can correct the entry.
            QVERIFY(boxes.shown().isEmpty());
            QVERIFY(dialog.isVisible());
            QCOMPARE(control<QLabel>(&dialog, "lblMeldung")->text(), refusal);
            // After a refusal the old password must still be valid. The row with the wrong old
            // password is exempt because its entry was never valid for this purpose.
            QVERIFY(passwortStimmt(password, oldPassword) || refusal == QStringLiteral("Falsches Passwort !"));
            QVERIFY(!settings.contains("pbkdf2-sha256:"));
        }
        const QByteArray errorLog = dir.read(QStringLiteral("error.log"));
        // The write error is logged exactly when the settings file is blocked; refusals caused by
        // the entries do not produce it.
        QCOMPARE(errorLog.contains("konnte nicht geschrieben werden"), !settingsWritable);
        if (!newPassword.isEmpty()) {
            for (const QByteArray& written : {settings, errorLog}) {
                // Both sides are put in upper case so that a password written in another case is
                // found too. Neither the old nor the new one may appear in the settings or in the
                // error log.
                QVERIFY(!written.toUpper().contains(newPassword.toUpper().toUtf8()));
                QVERIFY(!written.toUpper().contains(oldPassword.toUpper().toUtf8()));
            }
        }
        // Checked for every row: the two new entries are emptied after success and after refusal
        // alike.
        QVERIFY(control<QLineEdit>(&dialog, "txtNeuesPasswort")->text().isEmpty());
        QVERIFY(control<QLineEdit>(&dialog, "txtWiederholung")->text().isEmpty());
    }

    void settingsMenuOpensTheDialog()
    {
        TempProgramDir dir;
        // With a count of 0 the main window starts without terminals, so this test needs no
        // simulators.
        dir.write(QStringLiteral("einstellung.ini"), "[Verbindung]\r\nAnzahl=0\r\n[Sabotage]\r\nisOn=False\r\n");
        MainWindow window;
        QVERIFY(window.startUp());
        auto* entry = control<QAction>(&window, "mnupasswort");
        QCOMPARE(entry->text(), QStringLiteral("&Passwörter ändern"));
        entry->trigger();
        // The dialog is looked up by object name below the main window, so it has to be created as
        // a descendant of that window.
        auto* dialog = control<PasswordDialog>(&window, "formPasswort");
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Passwort ändern"));
    }
};

QTEST_MAIN(TestPasswordDialog)
#include "tst_PasswordDialog.moc"
