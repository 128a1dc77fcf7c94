#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

// "Passwort Abfrage": asks for a password before unlocking the correction of counts in the
// statistics view, or before writing the whole statistics table into log_alt.txt.
class PasswordPrompt : public QDialog {
    Q_OBJECT

public:
    enum class Zweck {
        Korrektur, // button Command1: unlocks the correction
        Export,    // button Command2: the text export
    };

    explicit PasswordPrompt(Zweck zweck, QWidget* parent = nullptr);

Q_SIGNALS:
    // The correction password was accepted; the statistics view unlocks its counts.
    void correctionAccepted();

private:
    void openCorrection();
    void exportText();
    void wrongPassword();

    QLabel* m_label1;
    QLineEdit* m_passwd;
    QPushButton* m_openCorrection;
    QPushButton* m_exportText;
    QStatusBar* m_statusBar1;
    QLabel* m_panel1;
};
