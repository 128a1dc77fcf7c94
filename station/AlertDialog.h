#pragma once

#include "core/alerts/AlertSettings.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StationAlerts;

// "Benachrichtigung": who is told by e-mail or webhook when counting stops or degrades, and after
// how long. The password and token fields are masked and start empty; left empty, the stored
// secret stays.
class AlertDialog : public QWidget {
    Q_OBJECT

public:
    explicit AlertDialog(StationAlerts& alerts, QWidget* parent = nullptr);

private:
    void createControls();
    QLineEdit* field(const char* objectName);
    AlertSettings enteredSettings() const;
    // Why the entries cannot be used; empty when they can.
    QString problem() const;
    void sendTestMessage();
    void save();

    StationAlerts& m_alerts;
    AlertSettings m_stored;
    QLineEdit* m_txtFiliale;
    QLineEdit* m_txtSmtpServer;
    QLineEdit* m_txtSmtpPort;
    QCheckBox* m_chkSmtpTls;
    QLineEdit* m_txtSmtpBenutzer;
    QLineEdit* m_txtSmtpPasswort;
    QLineEdit* m_txtAbsender;
    QLineEdit* m_txtEmpfaenger;
    QLineEdit* m_txtWebhookUrl;
    QLineEdit* m_txtWebhookToken;
    QLineEdit* m_txtOfflineMinuten;
    QLineEdit* m_txtSchreibfehlerSekunden;
    QLineEdit* m_txtFreierSpeicherMB;
    QLineEdit* m_txtZentraleMinuten;
    QPushButton* m_btnTestnachricht;
    QLabel* m_lblErgebnis;
    QPushButton* m_btnOK;
    QPushButton* m_cmdCancel;
};
