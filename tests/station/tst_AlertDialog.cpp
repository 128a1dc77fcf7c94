/*
 * Drives the alert settings dialog against local mail and webhook receivers. fill() enters a
 * complete, valid form; the tests then send a test message, save and reopen, or spoil one field
 * and expect a refusal. What was saved is judged from einstellung.ini and from
 * AlertSettings::load(), not from the dialog. The dialog works on the alerts of a CountingStation,
 * which in turn is built on the settings, so init() creates them in that order and cleanup() takes
 * them down in reverse.
 */
#include "core/alerts/AlertSettings.h"
#include "core/counting/CountingStation.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "station/AlertDialog.h"
#include "tests/support/AlertReceivers.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

class TestAlertDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The directory comes first, since the settings file read and written below lies in it.
        m_dir = std::make_unique<TempProgramDir>();
        m_settings = std::make_unique<StationSettings>(settingsFile());
        m_station = std::make_unique<CountingStation>(*m_settings);
        // The receivers expect the same user and password that fill() types into the dialog.
        AlertReceivers::Options login;
        login.user = QStringLiteral("nord");
        login.password = QStringLiteral("smtp-pass");
        QVERIFY(m_receivers.start(login));
        openDialog();
    }
    void cleanup()
    {
        // Reverse order of creation: the dialog was built on the station's alerts and the station
        // on the settings, so neither may outlive what it was given.
        m_dialog.reset();
        m_station.reset();
        m_settings.reset();
        m_dir.reset();
    }

    void aTestMessageGoesThroughBothChannels()
    {
        fill();
        QTest::mouseClick(control<QPushButton>(m_dialog.get(), "btnTestnachricht"), Qt::LeftButton);
        // The label names both channels, so this text can appear only after mail and webhook have
        // both reported back.
        QTRY_COMPARE_WITH_TIMEOUT(control<QLabel>(m_dialog.get(), "lblErgebnis")->text(),
                                  QStringLiteral("E-Mail gesendet.\nWebhook gesendet."), 30000);
        // fill() enters two recipients, yet one message is expected: they share a single mail.
        QCOMPARE(m_receivers.mails().size(), 1);
        // The subject carries the branch name typed into txtFiliale.
        QCOMPARE(m_receivers.mails()[0].subject, QStringLiteral("Tallero Nord: Testnachricht"));
        QCOMPARE(m_receivers.hooks().size(), 1);
        QCOMPARE(m_receivers.hooks()[0].authorization, QStringLiteral("Bearer hook-token"));
        // Nothing is saved by a test.
        QVERIFY(!m_dir->read(QStringLiteral("einstellung.ini")).contains("SmtpServer"));
    }

    // Saved, the secrets stay out of einstellung.ini; a field left empty keeps the stored one.
    void savedSettingsKeepTheirSecretsApart()
    {
        fill();
        QTest::mouseClick(control<QPushButton>(m_dialog.get(), "btnOK"), Qt::LeftButton);
        const QByteArray ini = m_dir->read(QStringLiteral("einstellung.ini"));
        QVERIFY(ini.contains("SmtpServer=127.0.0.1"));
        // The fraction is stored with a decimal comma, just as it was typed.
        QVERIFY(ini.contains("OfflineMinuten=2,5"));
        QVERIFY(!ini.contains("smtp-pass") && !ini.contains("hook-token"));

        // A second dialog has to take its values from what was saved, as nothing typed into the
        // first one carries over.
        openDialog();
        // The stored password is not put back into the field. Empty therefore has to mean
        // "unchanged" when the dialog is saved again.
        QCOMPARE(control<QLineEdit>(m_dialog.get(), "txtSmtpPasswort")->text(), QString());
        QCOMPARE(control<QLineEdit>(m_dialog.get(), "txtSmtpPasswort")->echoMode(), QLineEdit::Password);
        QCOMPARE(control<QLineEdit>(m_dialog.get(), "txtOfflineMinuten")->text(), QStringLiteral("2,5"));
        control<QLineEdit>(m_dialog.get(), "txtEmpfaenger")->setText(QStringLiteral("chef@nord.example"));
        QTest::mouseClick(control<QPushButton>(m_dialog.get(), "btnOK"), Qt::LeftButton);
        // The recipients were the one entry typed anew, so password and token must have come
        // through the second save untouched.
        const AlertSettings saved = AlertSettings::load(settingsFile());
        QCOMPARE(saved.smtpPassword, QStringLiteral("smtp-pass"));
        QCOMPARE(saved.webhookToken, QStringLiteral("hook-token"));
        QCOMPARE(saved.recipients, QStringList{QStringLiteral("chef@nord.example")});
    }

    // Each row names one field, the entry that spoils it and the exact message expected.
    void entriesThatCannotWorkAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("no recipient") << "txtEmpfaenger"
                                      << ""
                                      << "Bitte mindestens einen Empfänger eintragen.";
        QTest::newRow("webhook not over HTTP") << "txtWebhookUrl"
                                               << "file:///etc/passwd"
                                               << "Die Webhook-Adresse muss mit http:// oder https:// beginnen.";
        QTest::newRow("minutes not a number") << "txtOfflineMinuten"
                                              << "zehn"
                                              << "Bitte bei Zeiten und Speicher eine Zahl ab 0 eintragen.";
    }
    void entriesThatCannotWorkAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        fill();
        // The rest of the form stays valid, so the message can come only from this field.
        control<QLineEdit>(m_dialog.get(), field)->setText(typed);
        // The recorder must exist before the click, because the message box opens during it and
        // would otherwise wait for a user.
        MessageBoxRecorder boxes;
        QTest::mouseClick(control<QPushButton>(m_dialog.get(), "btnOK"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{message});
        // One wrong entry holds back the whole form, the valid server name included.
        QVERIFY(!m_dir->read(QStringLiteral("einstellung.ini")).contains("SmtpServer"));
    }

private:
    void openDialog()
    {
        m_dialog = std::make_unique<AlertDialog>(m_station->alerts());
        m_dialog->show();
    }
    // Enters a form that passes the checks of the dialog. Tests that need a wrong value overwrite
    // it afterwards.
    void fill()
    {
        const auto type = [this](const char* name, const QString& text) {
            control<QLineEdit>(m_dialog.get(), name)->setText(text);
        };
        type("txtFiliale", QStringLiteral("Nord"));
        type("txtSmtpServer", QStringLiteral("127.0.0.1"));
        // The port is asked of the running receiver, so init() must have started it.
        type("txtSmtpPort", QString::number(m_receivers.smtpPort()));
        // The mail test talks to the local receiver without TLS.
        control<QCheckBox>(m_dialog.get(), "chkSmtpTls")->setChecked(false);
        type("txtSmtpBenutzer", QStringLiteral("nord"));
        type("txtSmtpPasswort", QStringLiteral("smtp-pass"));
        type("txtEmpfaenger", QStringLiteral("leitung@nord.example, it@nord.example"));
        type("txtWebhookUrl", m_receivers.webhookUrl());
        type("txtWebhookToken", QStringLiteral("hook-token"));
        type("txtOfflineMinuten", QStringLiteral("2,5"));
    }

    // The first four are declared in order of dependence, so plain destruction would also run from
    // the dialog back to the directory.
    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<StationSettings> m_settings;
    std::unique_ptr<CountingStation> m_station;
    std::unique_ptr<AlertDialog> m_dialog;
    AlertReceivers m_receivers;
};

QTEST_MAIN(TestAlertDialog)
#include "tst_AlertDialog.moc"
