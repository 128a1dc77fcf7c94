/*
 * Lets the user replace one of two stored passwords, picked from a list. The constructor builds
 * the form and wires OK to storeNewPassword, which hands the choice and the three typed texts to
 * changePassword and acts on the result; no check is made here. A refusal becomes a German text in
 * the message label and leaves the window open for another try, while success is confirmed in a
 * message box and closes the window.
 */
#include "station/PasswordDialog.h"

#include "core/maintenance/Passwords.h"
#include "ui/MessageBox.h"
#include "ui/ToolWindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// There is no default branch, so a compiler that warns about unhandled enum values points here
// when PasswordChange grows. Changed leaves the switch and gives an empty text; storeNewPassword
// asks for the other results only.
QString refusal(PasswordChange result)
{
    switch (result) {
    case PasswordChange::WrongOldPassword:
        return QStringLiteral("Falsches Passwort !");
    case PasswordChange::Empty:
        return QStringLiteral("Das neue Passwort darf nicht leer sein.");
    case PasswordChange::Mismatch:
        return QStringLiteral("Die beiden neuen Passwörter stimmen nicht überein.");
    case PasswordChange::NotSaved:
        return QStringLiteral("Das Passwort konnte nicht gespeichert werden. Näheres steht in der Datei error.log.");
    case PasswordChange::Changed:
        break;
    }
    return {};
}

} // namespace

PasswordDialog::PasswordDialog(QWidget* parent)
    : QDialog(parent), m_cmboPasswort(named(new QComboBox(this), QStringLiteral("cmboPasswort"))),
      m_txtAltesPasswort(passwordField(QStringLiteral("txtAltesPasswort"))),
      m_txtNeuesPasswort(passwordField(QStringLiteral("txtNeuesPasswort"))),
      m_txtWiederholung(passwordField(QStringLiteral("txtWiederholung"))),
      m_lblMeldung(named(new QLabel(this), QStringLiteral("lblMeldung")))
{
    maint::makeToolWindow(this, QStringLiteral("formPasswort"), QStringLiteral("Passwort ändern"));
    // The enum value travels as item data, so entries can be reordered or reworded without
    // changing which password storeNewPassword replaces.
    m_cmboPasswort->addItem(QStringLiteral("Korrektur der Statistik"), int(Passwort::Korrektur));
    m_cmboPasswort->addItem(QStringLiteral("Datenbank nach txt konvertieren"), int(Passwort::Export));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Passwort für"), m_cmboPasswort);
    fields->addRow(QStringLiteral("Altes Passwort"), m_txtAltesPasswort);
    fields->addRow(QStringLiteral("Neues Passwort"), m_txtNeuesPasswort);
    fields->addRow(QStringLiteral("Neues Passwort wiederholen"), m_txtWiederholung);
    auto* ok = named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("cmdOK"));
    auto* cancel = named(new QPushButton(QStringLiteral("Abbrechen"), this), QStringLiteral("cmdAbbrechen"));
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_lblMeldung);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &PasswordDialog::storeNewPassword);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
}

// Runs from the constructor's initialiser list while members are still being set, so it may use
// the QDialog base but must not touch a member of this class.
QLineEdit* PasswordDialog::passwordField(const QString& name)
{
    auto* field = named(new QLineEdit(this), name);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

void PasswordDialog::storeNewPassword()
{
    const auto which = static_cast<Passwort>(m_cmboPasswort->currentData().toInt());
    const PasswordChange result =
        changePassword(which, m_txtAltesPasswort->text(), m_txtNeuesPasswort->text(), m_txtWiederholung->text());
    // Both new texts are cleared after each attempt, whatever its result, so a retry means typing
    // the new password twice again. The old password stays in its field until a change succeeds.
    m_txtNeuesPasswort->clear();
    m_txtWiederholung->clear();
    if (result != PasswordChange::Changed) {
        m_lblMeldung->setText(refusal(result));
        return;
    }
    m_txtAltesPasswort->clear();
    MessageBox::information(this, QStringLiteral("Das Passwort wurde geändert."));
    close();
}
