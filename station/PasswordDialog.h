#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

// "Passwort ändern": sets a new password for the correction of counts or the text export after
// asking the old one and the new one twice.
class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit PasswordDialog(QWidget* parent = nullptr);

private:
    QLineEdit* passwordField(const QString& name);
    void storeNewPassword();

    QComboBox* m_cmboPasswort;
    QLineEdit* m_txtAltesPasswort;
    QLineEdit* m_txtNeuesPasswort;
    QLineEdit* m_txtWiederholung;
    QLabel* m_lblMeldung;
};
