/*
 * Sends alert messages by mail and by webhook to receivers running on this machine and checks what
 * arrives, what fails, what is logged and what is saved. A sending test starts the receivers first
 * and then calls settingsFor(), which copies their ports and address into the settings, so the two
 * must happen in that order. sendMail() and postWebhook() return nothing on success and a value on
 * failure. The retry test wraps postWebhook() in an AlertQueue and exchanges the receivers
 * underneath it.
 */
#include "core/alerts/AlertChannels.h"
#include "core/alerts/AlertDispatch.h"
#include "core/alerts/AlertQueue.h"
#include "core/alerts/AlertSettings.h"
#include "core/settings/IniFile.h"
#include "tests/support/AlertReceivers.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QtTest>

namespace {

// The mail port and the webhook address are read from the receivers at the time of the call, so a
// test that sends must have started them before. The login is the one withLogin() demands.
AlertSettings settingsFor(const AlertReceivers& receivers)
{
    AlertSettings settings;
    settings.store = QStringLiteral("Nord");
    settings.smtpServer = QStringLiteral("127.0.0.1");
    settings.smtpPort = receivers.smtpPort();
    settings.smtpTls = false;
    settings.smtpUser = QStringLiteral("filiale");
    // Holds a colon and a letter outside ASCII, so a login that splits or encodes the password
    // differently does not match the receivers' copy.
    settings.smtpPassword = QStringLiteral("geheim:Ä1");
    settings.sender = QStringLiteral("zaehler@nord.example");
    settings.recipients = QStringList{QStringLiteral("leitung@nord.example"), QStringLiteral("it@nord.example")};
    settings.webhookUrl = receivers.webhookUrl();
    settings.webhookToken = QStringLiteral("token-0123456789");
    return settings;
}

// User and password must stay equal to those in settingsFor(); otherwise the tests that expect a
// delivery fail at the login.
AlertReceivers::Options withLogin()
{
    AlertReceivers::Options options;
    options.user = QStringLiteral("filiale");
    options.password = QStringLiteral("geheim:Ä1");
    return options;
}

// Returns equal values on each call, so the tests call it again for the expected subject and text
// instead of keeping a copy.
AlertMessage someMessage()
{
    AlertMessage message;
    message.kind = AlertMessage::Kind::Started;
    message.key = QStringLiteral("terminal/0");
    message.store = QStringLiteral("Nord");
    message.title = QStringLiteral("Terminal Südtür (127.0.0.1) zählt nicht");
    // At 95 characters, with umlauts and a dash, this does not fit a plain mail header line; it
    // has to be encoded and folded and must come back in one piece.
    message.subject = QStringLiteral("Tallero Nord: Terminal Südtür (127.0.0.1) zählt nicht, und das schon "
                                     "eine ganze Weile – gestört");
    message.text = QStringLiteral("Filiale: Nord\nStörung: Terminal Südtür zählt nicht.\n");
    message.time = QDateTime(QDate(2027, 1, 4), QTime(10, 0));
    return message;
}

// Counts occurrences of the text, not lines: a line holding it twice would count as two.
int errorLogLinesWith(const TempProgramDir& dir, const QString& text)
{
    return int(QString::fromUtf8(dir.read(QStringLiteral("error.log"))).count(text));
}

} // namespace

class TestAlertChannels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A long German subject and body arrive whole; the login and the token are used.
    void aMessageReachesTheMailServerAndTheWebhook()
    {
        TempProgramDir dir;
        AlertReceivers receivers;
        QVERIFY(receivers.start(withLogin()));
        const AlertSettings settings = settingsFor(receivers);
        // The flag by which a sender is told to stop; it stays false here, so no attempt is cut
        // short.
        const std::atomic<bool> never{false};

        QCOMPARE(sendMail(settings, someMessage(), never), std::nullopt);
        QCOMPARE(postWebhook(settings, someMessage(), never), std::nullopt);

        const QVector<AlertReceivers::Mail> mails = receivers.mails();
        // Two recipients, yet one mail: both addresses are expected in the same delivery.
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails[0].subject, someMessage().subject);
        QCOMPARE(mails[0].body, someMessage().text);
        QCOMPARE(mails[0].from, QStringLiteral("zaehler@nord.example"));
        QCOMPARE(mails[0].to, settings.recipients);
        QCOMPARE(mails[0].user, QStringLiteral("filiale"));
        const QVector<AlertReceivers::Hook> hooks = receivers.hooks();
        QCOMPARE(hooks.size(), 1);
        QCOMPARE(hooks[0].authorization, QStringLiteral("Bearer token-0123456789"));
        QCOMPARE(hooks[0].contentType, QStringLiteral("application/json"));
        // Kind::Started travels as the word gestoert in the JSON body.
        QCOMPARE(hooks[0].body.value(QStringLiteral("art")).toString(), QStringLiteral("gestoert"));
        QCOMPARE(hooks[0].body.value(QStringLiteral("filiale")).toString(), QStringLiteral("Nord"));
        QCOMPARE(hooks[0].body.value(QStringLiteral("titel")).toString(), someMessage().title);
        QCOMPARE(hooks[0].body.value(QStringLiteral("text")).toString(), someMessage().text);
    }

    // Both channels fail in one setup, each for its own reason: the mail for its password, the
    // webhook for the answer 500.
    void wrongLoginsAndRefusedWebhooksAreFailures()
    {
        TempProgramDir dir;
        AlertReceivers::Options options = withLogin();
        options.httpStatus = 500;
        AlertReceivers receivers;
        QVERIFY(receivers.start(options));
        AlertSettings settings = settingsFor(receivers);
        // Changed after settingsFor(), so the receivers still expect the password of withLogin().
        settings.smtpPassword = QStringLiteral("falsch");
        const std::atomic<bool> never{false};

        QVERIFY(sendMail(settings, someMessage(), never).has_value());
        QVERIFY(postWebhook(settings, someMessage(), never).has_value());
        QVERIFY(receivers.mails().isEmpty());
    }

    // With STARTTLS required the mail goes encrypted, to a server checked against its certificate.
    void mailGoesOverStartTls()
    {
        TempProgramDir dir;
        AlertReceivers::Options options = withLogin();
        options.starttls = true;
        AlertReceivers receivers;
        QVERIFY(receivers.start(options));
        AlertSettings settings = settingsFor(receivers);
        settings.smtpTls = true;
        const std::atomic<bool> never{false};

        QVERIFY(sendMail(settings, someMessage(), never).has_value()); // an unknown certificate is refused
        // The certificate file is the one thing changed between the two attempts, so the refusal
        // above was due to the certificate. The single mail counted below shows that the refused
        // attempt delivered nothing.
        settings.smtpCaFile = receivers.caFile();
        QCOMPARE(sendMail(settings, someMessage(), never), std::nullopt);
        const QVector<AlertReceivers::Mail> mails = receivers.mails();
        QCOMPARE(mails.size(), 1);
        QVERIFY(mails[0].tls);
    }

    // A message that cannot be sent is tried again until it goes; the outage is logged once.
    void anUnsentMessageIsRetriedAndTheOutageLoggedOnce()
    {
        TempProgramDir dir;
        AlertReceivers::Options refusing;
        refusing.httpStatus = 503;
        AlertReceivers receivers;
        QVERIFY(receivers.start(refusing));
        const AlertSettings settings = settingsFor(receivers);
        // The sender captures settings by reference, so settings is declared before the queue and
        // outlives it.
        AlertQueue queue(
            QStringLiteral("per Webhook"),
            [&settings](const AlertMessage& message, const std::atomic<bool>& stopping) {
                return postWebhook(settings, message, stopping);
            },
            std::chrono::milliseconds(100));
        queue.add(someMessage());
        // At least three failures of the one message prove that it is tried again, and they give
        // the log a chance to repeat itself, which the counts at the end rule out.
        QTRY_VERIFY_WITH_TIMEOUT(queue.failed() >= 3, 20000);
        QCOMPARE(queue.sent(), 0);

        AlertReceivers::Options accepting;
        // The settings still hold the address of the first start, so the accepting receivers must
        // come back on the same port for the queue to find them.
        accepting.httpPort = receivers.httpPort();
        QVERIFY(receivers.start(accepting));
        QVERIFY(queue.flush(std::chrono::seconds(30)));
        // Three or more failed attempts and one delivery: the message is counted as sent once.
        QCOMPARE(queue.sent(), 1);
        QCOMPARE(errorLogLinesWith(dir, QStringLiteral("Benachrichtigung per Webhook nicht möglich")), 1);
        QCOMPARE(errorLogLinesWith(dir, QStringLiteral("Benachrichtigung per Webhook wieder möglich")), 1);
    }

    // The SMTP password and the webhook's token stay out of einstellung.ini, in an owner-only file.
    void secretsAreKeptOutOfTheSettingsFile()
    {
        TempProgramDir dir;
        // Not started, since nothing is sent here; the object is needed just for the call of
        // settingsFor().
        AlertReceivers receivers;
        AlertSettings settings = settingsFor(receivers);
        QVERIFY(settings.save(settingsFile()));

        const QByteArray ini = dir.read(QStringLiteral("einstellung.ini"));
        // Shows that the section was really written; without it the two checks for absence would
        // also pass on an empty file.
        QVERIFY(ini.contains("SmtpBenutzer=filiale"));
        // Searches for the ASCII beginning of the password, so a copy is found whatever encoding
        // the umlaut after it was written in.
        QVERIFY(!ini.contains("geheim"));
        QVERIFY(!ini.contains("token-0123456789"));
        // On Unix Qt reports the owner's rights twice, as Owner and as User, when the current user
        // owns the file. A right for group or others would add a flag and fail the comparison.
        QCOMPARE(QFile::permissions(alertSecretsFile()),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        // Loading is given the settings file alone, yet it must return the secrets as well, so it
        // has to fetch them from their own file.
        const AlertSettings loaded = AlertSettings::load(settingsFile());
        QCOMPARE(loaded.smtpPassword, settings.smtpPassword);
        QCOMPARE(loaded.webhookToken, settings.webhookToken);
        QCOMPARE(loaded.recipients, settings.recipients);
        QVERIFY(!loaded.smtpTls);
    }
};

QTEST_GUILESS_MAIN(TestAlertChannels)
#include "tst_AlertChannels.moc"
