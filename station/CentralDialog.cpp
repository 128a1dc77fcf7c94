/*
 * Shows the settings for sending the counts to the central database, lets the user test them and
 * stores them. The constructor loads the stored settings into m_stored and fills the fields from
 * it. enteredSettings() lays the fields over a copy of m_stored, and both the connection test and
 * saving work from that result, so a test tries exactly what saving would write. Saving checks the
 * settings, writes the file, restarts the upload and closes, in that order; a refusal or a failed
 * write leaves the window open with the entries.
 */
#include "station/CentralDialog.h"

#include "core/central/CentralConnection.h"
#include "core/central/CentralUpload.h"
#include "core/settings/IniFile.h"
#include "ui/MessageBox.h"
#include "ui/Named.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CentralDialog::CentralDialog(CentralUpload& upload, QWidget* parent)
    : QWidget(parent), m_upload(upload), m_stored(CentralSettings::load(settingsFile()))
{
    // The fields can be filled only after createControls() has made them. The password field is
    // left out on purpose of the rule in enteredSettings(): text in it would count as a new
    // password.
    setObjectName(QStringLiteral("formZentrale"));
    setWindowTitle(QStringLiteral("Zentrale"));
    createControls();
    m_chkAktiv->setChecked(m_stored.active);
    m_txtServer->setText(m_stored.server);
    m_txtPort->setText(QString::number(m_stored.port));
    m_txtDatenbank->setText(m_stored.database);
    m_txtBenutzer->setText(m_stored.user);
    m_cboSSL->setCurrentText(m_stored.sslMode);
    m_txtFiliale->setText(m_stored.store);
    connect(m_btnTesten, &QPushButton::clicked, this, &CentralDialog::testConnection);
    connect(m_btnOK, &QPushButton::clicked, this, &CentralDialog::save);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QWidget::close);
}

void CentralDialog::createControls()
{
    m_chkAktiv =
        named(new QCheckBox(QStringLiteral("Zählwerte an die Zentrale senden"), this), QStringLiteral("chkAktiv"));
    m_txtServer = named(new QLineEdit(this), QStringLiteral("txtServer"));
    m_txtPort = named(new QLineEdit(this), QStringLiteral("txtPort"));
    // The validator limits what can be typed, but an empty field is still possible; toInt() then
    // gives port 0.
    m_txtPort->setValidator(new QIntValidator(1, 65535, m_txtPort));
    m_txtDatenbank = named(new QLineEdit(this), QStringLiteral("txtDatenbank"));
    m_txtBenutzer = named(new QLineEdit(this), QStringLiteral("txtBenutzer"));
    m_txtPasswort = named(new QLineEdit(this), QStringLiteral("txtPasswort"));
    m_txtPasswort->setEchoMode(QLineEdit::Password);
    m_txtPasswort->setPlaceholderText(QStringLiteral("unverändert"));
    m_cboSSL = named(new QComboBox(this), QStringLiteral("cboSSL"));
    // These are the sslmode names of PostgreSQL, and the chosen text is stored as it stands. The
    // box is not editable, so setCurrentText() selects a stored mode only if it matches an entry
    // exactly.
    m_cboSSL->addItems({QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                        QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")});
    m_txtFiliale = named(new QLineEdit(this), QStringLiteral("txtFiliale"));
    m_btnTesten = named(new QPushButton(QStringLiteral("Verbindung testen"), this), QStringLiteral("btnTesten"));
    m_lblErgebnis = named(new QLabel(this), QStringLiteral("lblErgebnis"));
    m_lblErgebnis->setWordWrap(true);
    m_btnOK = named(new QPushButton(QStringLiteral("Übernehmen"), this), QStringLiteral("btnOK"));
    m_cmdCancel = named(new QPushButton(QStringLiteral("Abbrechen"), this), QStringLiteral("cmdCancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Server:"), m_txtServer);
    form->addRow(QStringLiteral("Port:"), m_txtPort);
    form->addRow(QStringLiteral("Datenbank:"), m_txtDatenbank);
    form->addRow(QStringLiteral("Benutzer:"), m_txtBenutzer);
    form->addRow(QStringLiteral("Passwort:"), m_txtPasswort);
    form->addRow(QStringLiteral("SSL:"), m_cboSSL);
    form->addRow(QStringLiteral("Filiale:"), m_txtFiliale);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnTesten);
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_chkAktiv);
    layout->addLayout(form);
    layout->addWidget(m_lblErgebnis);
    layout->addLayout(buttons);
}

CentralSettings CentralDialog::enteredSettings() const
{
    // Starting from the stored settings keeps the old password, and whatever else this window has
    // no field for.
    CentralSettings settings = m_stored;
    settings.active = m_chkAktiv->isChecked();
    settings.server = m_txtServer->text().trimmed();
    settings.port = m_txtPort->text().toInt();
    settings.database = m_txtDatenbank->text().trimmed();
    settings.user = m_txtBenutzer->text().trimmed();
    // Unlike the other texts the password is not trimmed, as blanks may belong to it.
    if (!m_txtPasswort->text().isEmpty())
        settings.password = m_txtPasswort->text();
    settings.sslMode = m_cboSSL->currentText();
    settings.store = m_txtFiliale->text().trimmed();
    return settings;
}

void CentralDialog::testConnection()
{
    // The button stays disabled until the result arrives, so a second click cannot start another
    // test meanwhile.
    m_btnTesten->setEnabled(false);
    m_lblErgebnis->setText(QStringLiteral("Verbindung wird geprüft …"));
    testCentralConnectionLater(enteredSettings(), this, [this](const QString& result) {
        m_lblErgebnis->setText(result);
        m_btnTesten->setEnabled(true);
    });
}

void CentralDialog::save()
{
    const CentralSettings settings = enteredSettings();
    // Problems block saving only while sending is switched on; with it off, half-filled settings
    // can be stored and completed later.
    if (settings.active && !settings.problem().isEmpty()) {
        MessageBox::information(this, settings.problem());
        return;
    }
    if (!settings.save(settingsFile())) {
        MessageBox::information(this, QStringLiteral("Die Einstellungen konnten nicht gespeichert werden."));
        return;
    }
    // Reached only once the file is written, so a failed save leaves the upload as it was.
    m_upload.restart();
    close();
}
