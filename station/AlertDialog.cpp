/*
 * Fills a form from the stored alert settings, checks what was typed, and either sends a test
 * message with it or writes it to the settings file. Both actions first ask problem(), which reads
 * the form through enteredSettings(). That method starts from m_stored, loaded once in the
 * constructor, so anything the form does not show keeps its stored value. After a successful save
 * the running StationAlerts is told to reload and the window closes.
 */
#include "station/AlertDialog.h"

#include "core/alerts/AlertChannels.h"
#include "core/alerts/StationAlerts.h"
#include "core/settings/IniFile.h"
#include "ui/MessageBox.h"
#include "ui/Named.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString numberText(double value)
{
    return QString::number(value, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A duration or size as typed ("0,5"); negative when it is none.
double numberValue(const QLineEdit* field)
{
    bool ok = false;
    const double value = field->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && value >= 0 ? value : -1;
}

// Reverses the ", " join used to fill the field: "eins, ,zwei," gives the two entries "eins" and
// "zwei".
QStringList addressList(const QString& text)
{
    QStringList addresses;
    for (const QString& one : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // SkipEmptyParts drops only parts of no length; a part made of blanks has to be caught
        // here, or it would count as a recipient in problem().
        if (!one.trimmed().isEmpty())
            addresses.append(one.trimmed());
    }
    return addresses;
}

} // namespace

AlertDialog::AlertDialog(StationAlerts& alerts, QWidget* parent)
    : QWidget(parent), m_alerts(alerts), m_stored(AlertSettings::load(settingsFile()))
{
    setObjectName(QStringLiteral("formBenachrichtigung"));
    setWindowTitle(QStringLiteral("Benachrichtigung"));
    // The widget pointers have no value until this call, so it must come before every line that
    // fills or connects a control. The two secret fields are left out of the filling below.
    createControls();
    m_txtFiliale->setText(m_stored.store);
    m_txtSmtpServer->setText(m_stored.smtpServer);
    m_txtSmtpPort->setText(QString::number(m_stored.smtpPort));
    m_chkSmtpTls->setChecked(m_stored.smtpTls);
    m_txtSmtpBenutzer->setText(m_stored.smtpUser);
    m_txtAbsender->setText(m_stored.sender);
    m_txtEmpfaenger->setText(m_stored.recipients.join(QStringLiteral(", ")));
    m_txtWebhookUrl->setText(m_stored.webhookUrl);
    m_txtOfflineMinuten->setText(numberText(m_stored.offlineMinutes));
    m_txtSchreibfehlerSekunden->setText(numberText(m_stored.writeFailureSeconds));
    m_txtFreierSpeicherMB->setText(numberText(m_stored.freeSpaceMegabytes));
    m_txtZentraleMinuten->setText(numberText(m_stored.uploadMinutes));
    connect(m_btnTestnachricht, &QPushButton::clicked, this, &AlertDialog::sendTestMessage);
    connect(m_btnOK, &QPushButton::clicked, this, &AlertDialog::save);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QWidget::close);
}

QLineEdit* AlertDialog::field(const char* objectName)
{
    // The dialog is the parent of each field and deletes it along with itself.
    return named(new QLineEdit(this), QLatin1String(objectName));
}

void AlertDialog::createControls()
{
    m_txtFiliale = field("txtFiliale");
    m_txtSmtpServer = field("txtSmtpServer");
    m_txtSmtpPort = field("txtSmtpPort");
    // The validator restrains typing only; its parent is the field, which therefore owns it.
    m_txtSmtpPort->setValidator(new QIntValidator(1, 65535, m_txtSmtpPort));
    m_chkSmtpTls = named(new QCheckBox(QStringLiteral("Verschlüsselt (STARTTLS)"), this), QStringLiteral("chkSmtpTls"));
    m_txtSmtpBenutzer = field("txtSmtpBenutzer");
    m_txtSmtpPasswort = field("txtSmtpPasswort");
    m_txtAbsender = field("txtAbsender");
    m_txtEmpfaenger = field("txtEmpfaenger");
    m_txtWebhookUrl = field("txtWebhookUrl");
    m_txtWebhookToken = field("txtWebhookToken");
    for (QLineEdit* secret : {m_txtSmtpPasswort, m_txtWebhookToken}) {
        secret->setEchoMode(QLineEdit::Password);
        // The placeholder says that an empty field leaves the secret unchanged. It appears whether
        // or not a secret is stored, because the fields are not filled from m_stored.
        secret->setPlaceholderText(QStringLiteral("unverändert"));
    }
    m_txtOfflineMinuten = field("txtOfflineMinuten");
    m_txtSchreibfehlerSekunden = field("txtSchreibfehlerSekunden");
    m_txtFreierSpeicherMB = field("txtFreierSpeicherMB");
    m_txtZentraleMinuten = field("txtZentraleMinuten");
    m_btnTestnachricht =
        named(new QPushButton(QStringLiteral("Testnachricht senden"), this), QStringLiteral("btnTestnachricht"));
    m_lblErgebnis = named(new QLabel(this), QStringLiteral("lblErgebnis"));
    m_lblErgebnis->setWordWrap(true);
    m_btnOK = named(new QPushButton(QStringLiteral("Übernehmen"), this), QStringLiteral("btnOK"));
    m_cmdCancel = named(new QPushButton(QStringLiteral("Abbrechen"), this), QStringLiteral("cmdCancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Filiale:"), m_txtFiliale);
    form->addRow(QStringLiteral("SMTP-Server:"), m_txtSmtpServer);
    form->addRow(QStringLiteral("Port:"), m_txtSmtpPort);
    form->addRow(QString(), m_chkSmtpTls);
    form->addRow(QStringLiteral("Benutzer:"), m_txtSmtpBenutzer);
    form->addRow(QStringLiteral("Passwort:"), m_txtSmtpPasswort);
    form->addRow(QStringLiteral("Absender:"), m_txtAbsender);
    form->addRow(QStringLiteral("Empfänger (durch Komma getrennt):"), m_txtEmpfaenger);
    form->addRow(QStringLiteral("Webhook-Adresse:"), m_txtWebhookUrl);
    form->addRow(QStringLiteral("Webhook-Token:"), m_txtWebhookToken);
    form->addRow(QStringLiteral("Terminal zählt nicht seit (Minuten):"), m_txtOfflineMinuten);
    form->addRow(QStringLiteral("Schreibfehler der Datenbank seit (Sekunden):"), m_txtSchreibfehlerSekunden);
    form->addRow(QStringLiteral("Freier Speicher unter (MB):"), m_txtFreierSpeicherMB);
    form->addRow(QStringLiteral("Übertragung an die Zentrale gestört seit (Minuten):"), m_txtZentraleMinuten);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnTestnachricht);
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_cmdCancel);
    // Only this layout gets the dialog as parent; the form and the button row pass into its
    // ownership through addLayout().
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_lblErgebnis);
    layout->addLayout(buttons);
}

// Builds the settings from the form without changing m_stored, so it can be called repeatedly.
// Unreadable numbers arrive as -1, which is why problem() must have passed before the result is
// sent or saved.
AlertSettings AlertDialog::enteredSettings() const
{
    // Starting from the copy keeps stored values that the form does not overwrite, above all the
    // two secrets when their fields are empty.
    AlertSettings settings = m_stored;
    settings.store = m_txtFiliale->text().trimmed();
    settings.smtpServer = m_txtSmtpServer->text().trimmed();
    settings.smtpPort = m_txtSmtpPort->text().toInt();
    settings.smtpTls = m_chkSmtpTls->isChecked();
    settings.smtpUser = m_txtSmtpBenutzer->text().trimmed();
    // The secrets are taken as typed, without trimming, since a blank may belong to them.
    if (!m_txtSmtpPasswort->text().isEmpty())
        settings.smtpPassword = m_txtSmtpPasswort->text();
    settings.sender = m_txtAbsender->text().trimmed();
    settings.recipients = addressList(m_txtEmpfaenger->text());
    settings.webhookUrl = m_txtWebhookUrl->text().trimmed();
    if (!m_txtWebhookToken->text().isEmpty())
        settings.webhookToken = m_txtWebhookToken->text();
    settings.offlineMinutes = numberValue(m_txtOfflineMinuten);
    settings.writeFailureSeconds = numberValue(m_txtSchreibfehlerSekunden);
    settings.freeSpaceMegabytes = numberValue(m_txtFreierSpeicherMB);
    settings.uploadMinutes = numberValue(m_txtZentraleMinuten);
    return settings;
}

// Reports the first obstacle found, so the user corrects one at a time. Leaving both the mail
// server and the webhook empty is accepted.
QString AlertDialog::problem() const
{
    const AlertSettings settings = enteredSettings();
    if (!settings.smtpServer.isEmpty() && settings.recipients.isEmpty())
        return QStringLiteral("Bitte mindestens einen Empfänger eintragen.");
    if (!settings.webhookUrl.isEmpty() && !settings.webhookUrl.startsWith(QLatin1String("http://")) &&
        !settings.webhookUrl.startsWith(QLatin1String("https://")))
        return QStringLiteral("Die Webhook-Adresse muss mit http:// oder https:// beginnen.");
    for (double value :
         {settings.offlineMinutes, settings.writeFailureSeconds, settings.freeSpaceMegabytes, settings.uploadMinutes}) {
        // A negative value is the -1 of numberValue(), so this catches empty and unreadable fields
        // as well as negative numbers.
        if (value < 0)
            return QStringLiteral("Bitte bei Zeiten und Speicher eine Zahl ab 0 eintragen.");
    }
    return QString();
}

void AlertDialog::sendTestMessage()
{
    if (const QString why = problem(); !why.isEmpty()) {
        m_lblErgebnis->setText(why);
        return;
    }
    // Disabled until the result arrives, so a second click cannot start another test while one is
    // under way.
    m_btnTestnachricht->setEnabled(false);
    m_lblErgebnis->setText(QStringLiteral("Testnachricht wird gesendet …"));
    // Sends with the values now in the form, which need not have been saved. The callback replaces
    // the progress text and releases the button, whether the result reports success or failure.
    sendTestMessageLater(enteredSettings(), this, [this](const QString& result) {
        m_lblErgebnis->setText(result);
        m_btnTestnachricht->setEnabled(true);
    });
}

// Every failure returns before close(), so the window stays open and keeps the entries for another
// try.
void AlertDialog::save()
{
    if (const QString why = problem(); !why.isEmpty()) {
        MessageBox::information(this, why);
        return;
    }
    if (!enteredSettings().save(settingsFile())) {
        MessageBox::information(this, QStringLiteral("Die Einstellungen konnten nicht gespeichert werden."));
        return;
    }
    // Comes after the successful write, so the reload cannot happen while the file still holds the
    // previous settings.
    m_alerts.reload();
    close();
}
