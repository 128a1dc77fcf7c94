#pragma once

#include "core/settings/CentralSettings.h"

#include <QWidget>

class CentralUpload;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Zentrale": where the store sends its counts. The password field is masked and starts empty;
// left empty, the stored password stays.
class CentralDialog : public QWidget {
    Q_OBJECT

public:
    CentralDialog(CentralUpload& upload, QWidget* parent = nullptr);

private:
    void createControls();
    CentralSettings enteredSettings() const;
    void testConnection();
    void save();

    CentralUpload& m_upload;
    CentralSettings m_stored;
    QCheckBox* m_chkAktiv;
    QLineEdit* m_txtServer;
    QLineEdit* m_txtPort;
    QLineEdit* m_txtDatenbank;
    QLineEdit* m_txtBenutzer;
    QLineEdit* m_txtPasswort;
    QComboBox* m_cboSSL;
    QLineEdit* m_txtFiliale;
    QPushButton* m_btnTesten;
    QLabel* m_lblErgebnis;
    QPushButton* m_btnOK;
    QPushButton* m_cmdCancel;
};
