/*
 * Operates the dialog for the central server against a real PostgreSQL server started for the
 * test. One test tries the connection with a right and a wrong password. The other saves the
 * settings and waits until the upload has logged in and is up to date. The server is shared, while
 * each run of a test gets a new program directory, upload and dialog.
 */
#include "core/central/CentralUpload.h"
#include "core/settings/IniDocument.h"
#include "core/settings/IniFile.h"
#include "core/storage/Database.h"
#include "station/CentralDialog.h"
#include "station/StatusWindow.h"
#include "tests/support/PostgresTestServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// The doubled backslash is C++ escaping, so the password has a single one. It must stay equal to
// the literal in the CREATE ROLE statement of initTestCase.
const QString password = QStringLiteral("Kette:Pass\\wort");
// An upper limit for slow machines. The waits end as soon as their condition holds.
constexpr int waitMs = 30000;

} // namespace

class TestCentralDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        // A password with the characters a password file escapes.
        QVERIFY2(m_server.execute(QStringLiteral("CREATE ROLE kette LOGIN PASSWORD 'Kette:Pass\\wort'")),
                 qPrintable(m_server.error()));
        // The role must exist before it can be named as owner. As owner it may create objects in
        // the database.
        QVERIFY2(m_server.execute(QStringLiteral("CREATE DATABASE kette OWNER kette")), qPrintable(m_server.error()));
    }

    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        // Opening for writing once makes sure that a usable local database is there before the
        // upload is given its path.
        OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("dialog"), OpenMode::ReadWrite);
        QVERIFY(opened.ok());
        // The handle has to let go of the connection before it is closed, or Qt reports it as
        // still in use.
        opened.db = QSqlDatabase();
        closeDatabase(QStringLiteral("dialog"));
        m_upload = std::make_unique<CentralUpload>(settingsFile(), databaseFile());
        CentralTiming timing;
        // Short intervals keep the test from waiting for the regular polling and retry times.
        timing.pollMs = 100;
        timing.retryMs = 300;
        m_upload->setTiming(timing);
        m_dialog = std::make_unique<CentralDialog>(*m_upload);
        m_dialog->show();
    }
    void cleanup()
    {
        // Reverse order of creation: the dialog refers to the upload, and the upload works on
        // files in the directory.
        m_dialog.reset();
        m_upload.reset();
        m_dir.reset();
    }

    void testReportsTheServersAnswer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("answer");
        QTest::newRow("right password") << password << QStringLiteral("Verbindung erfolgreich");
        QTest::newRow("wrong password") << QStringLiteral("falsch") << QStringLiteral("Verbindung fehlgeschlagen: ");
    }
    void testReportsTheServersAnswer()
    {
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        fill(typed);
        QCOMPARE(control<QLineEdit>(m_dialog.get(), "txtPasswort")->echoMode(), QLineEdit::Password);
        QTest::mouseClick(control<QPushButton>(m_dialog.get(), "btnTesten"), Qt::LeftButton);
        auto* result = control<QLabel>(m_dialog.get(), "lblErgebnis");
        // The answer arrives later, so the wait keeps the event loop running.
        QTRY_VERIFY_WITH_TIMEOUT(result->text().startsWith(answer), waitMs);
        // The message must not reveal what was typed, whether the login succeeds or not.
        QVERIFY(!result->text().contains(typed));
        if (typed != password)
            QVERIFY2(result->text().contains(QStringLiteral("password authentication failed")),
                     qPrintable(result->text()));
    }

    void savesThePasswordOutsideTheSettingsAndStartsTheUpload()
    {
        fill(password);
        control<QCheckBox>(m_dialog.get(), "chkAktiv")->setChecked(true);
        QTest::mouseClick(control<QPushButton>(m_dialog.get(), "btnOK"), Qt::LeftButton);

        // The text searched for stops before the backslash, since an INI file may write that
        // character differently.
        const QByteArray ini = m_dir->read(QStringLiteral("einstellung.ini"));
        QVERIFY(ini.contains("Filiale=Nord"));
        QVERIFY(!ini.contains("Kette:Pass"));
        QFile passFile(centralPasswordFile());
        // No read permission for group or others may remain. On Unix, libpq ignores a password
        // file that they can access.
        QCOMPARE(passFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // The upload logs in with the password file alone.
        QTRY_COMPARE_WITH_TIMEOUT(m_upload->status().state, CentralStatus::State::UpToDate, waitMs);

        // The upload is already up to date when this window is built, so its label is checked
        // without waiting.
        StatusWindow status(m_dialog.get(), m_upload.get());
        QCOMPARE(control<QLabel>(&status, "lblZentrale")->text(), QStringLiteral("Zentrale: aktuell"));
    }

private:
    // Fills in the connection and the store but leaves the check box and the buttons to the
    // caller. The port comes from the running test server.
    void fill(const QString& typed)
    {
        control<QLineEdit>(m_dialog.get(), "txtServer")->setText(QStringLiteral("127.0.0.1"));
        control<QLineEdit>(m_dialog.get(), "txtPort")->setText(QString::number(m_server.port()));
        control<QLineEdit>(m_dialog.get(), "txtDatenbank")->setText(QStringLiteral("kette"));
        control<QLineEdit>(m_dialog.get(), "txtBenutzer")->setText(QStringLiteral("kette"));
        control<QLineEdit>(m_dialog.get(), "txtPasswort")->setText(typed);
        control<QComboBox>(m_dialog.get(), "cboSSL")->setCurrentText(QStringLiteral("disable"));
        control<QLineEdit>(m_dialog.get(), "txtFiliale")->setText(QStringLiteral("Nord"));
    }

    PostgresTestServer m_server;
    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<CentralUpload> m_upload;
    std::unique_ptr<CentralDialog> m_dialog;
};

QTEST_MAIN(TestCentralDialog)
#include "tst_CentralDialog.moc"
