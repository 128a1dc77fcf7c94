#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The sabotage time typed in seconds, or no value when it is no whole number from 1 to 32767.
std::optional<qint16> sabotageSeconds(const QString& text);

// Switches monitoring on or off and sets the time, in memory and in the settings file.
class StationSettings;

// "Sabotage Optionen": monitoring on or off and the time an input may stay covered.
class SabotageOptionsDialog : public QWidget {
    Q_OBJECT

public:
    static const QString refusalText;

    explicit SabotageOptionsDialog(StationSettings& settings, QWidget* parent = nullptr);

private:
    StationSettings& m_settings;
    void createControls();
    void save();

    QCheckBox* m_chkSabotage;
    QFrame* m_frame1;
    QLabel* m_label1;
    QLineEdit* m_txtSabotageSekunden;
    QLabel* m_label2;
    QLabel* m_label3;
    QLabel* m_label4;
    QLabel* m_label5;
    QPushButton* m_btnOK;
    QPushButton* m_cmdCancel;
};
