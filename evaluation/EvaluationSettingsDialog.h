#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The settings dialog: printer for printouts, the hours read, "Bilanz ausgeglichen" and the
// options that are only kept.
class EvaluationSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit EvaluationSettingsDialog(QWidget* parent = nullptr);

    // Fills the fields from the settings file unless the dialog is already open, then shows it.
    void open() override;

Q_SIGNALS:
    // The database path as stored by "OK".
    void pathStored(const QString& path);

private:
    void load();
    void storeSettings();

    QLineEdit* m_dbPfadKz;
    QComboBox* m_combo1;
    QLineEdit* m_textTag;
    QCheckBox* m_timeRestriction;
    QLineEdit* m_uhr1;
    QLineEdit* m_uhr2;
    QLabel* m_noPrinter;
    QCheckBox* m_balanceAdjusted;
};
