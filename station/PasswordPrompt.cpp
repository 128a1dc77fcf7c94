/*
 * Guards two actions with a password and carries out the one chosen by the Zweck given at
 * construction. Both purposes share the input field and the status line, but each has its own OK
 * button, of which the constructor shows one. openCorrection and exportText first check the text
 * against their own password, and a mismatch ends in wrongPassword with the window still open. The
 * correction is merely announced by a signal, while the export runs from here.
 */
#include "station/PasswordPrompt.h"
#include "core/storage/Database.h"

#include "core/maintenance/Passwords.h"
#include "core/maintenance/TextExport.h"
#include "core/settings/StationSettings.h"
#include "core/support/ProgramDir.h"
#include "ui/MessageBox.h"
#include "ui/ToolWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

PasswordPrompt::PasswordPrompt(Zweck zweck, QWidget* parent)
    : QDialog(parent),
      m_label1(named(new QLabel(QStringLiteral("Bitte geben Sie das Passwort ein"), this), QStringLiteral("Label1"))),
      m_passwd(named(new QLineEdit(this), QStringLiteral("passwd"))),
      m_openCorrection(named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("Command1"))),
      m_exportText(named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("Command2"))),
      m_statusBar1(named(new QStatusBar(this), QStringLiteral("StatusBar1"))),
      m_panel1(named(new QLabel(this), QStringLiteral("Panel1")))
{
    maint::makeToolWindow(this, QStringLiteral("formConvert"), QStringLiteral("Passwort Abfrage"));
    m_passwd->setEchoMode(QLineEdit::Password);
    m_statusBar1->addWidget(m_panel1, 1);
    m_statusBar1->setSizeGripEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_passwd, 1);
    buttons->addWidget(m_openCorrection);
    buttons->addWidget(m_exportText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label1);
    layout->addLayout(buttons);
    layout->addWidget(m_statusBar1);

    // Both buttons read OK, so the user could not tell them apart if both were shown. The visible
    // one also becomes the default, so that Enter starts the action that fits the purpose.
    const bool korrektur = zweck == Zweck::Korrektur;
    m_openCorrection->setVisible(korrektur);
    m_exportText->setVisible(!korrektur);
    (korrektur ? m_openCorrection : m_exportText)->setDefault(true);
    connect(m_openCorrection, &QPushButton::clicked, this, &PasswordPrompt::openCorrection);
    connect(m_exportText, &QPushButton::clicked, this, &PasswordPrompt::exportText);
}

// Neither closes the window nor clears the field, so the user can correct the typed text and press
// OK again.
void PasswordPrompt::wrongPassword()
{
    m_panel1->setText(QStringLiteral("Falsches Passwort !"));
}

void PasswordPrompt::openCorrection()
{
    if (!passwortStimmt(Passwort::Korrektur, m_passwd->text())) {
        wrongPassword();
        return;
    }
    // Emitted before close, so directly connected receivers have already run when the window goes
    // away.
    Q_EMIT correctionAccepted();
    close();
}

void PasswordPrompt::exportText()
{
    if (!passwortStimmt(Passwort::Export, m_passwd->text())) {
        wrongPassword();
        return;
    }
    // The argument false fetches the station connection without opening it. A failed export
    // returns without closing, so it can be started again from the same window.
    if (!export2txt(QSqlDatabase::database(stationConnectionName, false), programFile(QStringLiteral("log_alt.txt")))) {
        MessageBox::information(this, QStringLiteral("Konvertierung fehlgeschlagen !\r"
                                                     "Näheres steht in der Datei error.log im Programmverzeichnis."));
        return;
    }
    MessageBox::information(this, QStringLiteral("Konvertierung erfolgreich !\r"
                                                 "Einträge sind in der Datei log_alt.txt im Programmverzeichnis zu "
                                                 "finden."));
    close();
}
