#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StationSettings;

// The value of a text that is a whole number from minimum to maximum (blanks around it allowed).
std::optional<int> wholeNumberIn(const QString& text, int minimum, int maximum);

// The general options as typed.
struct GeneralOptions {
    QString anzahl;
    QString minutenIntervall;
    QString stunde;
    QString minute;
    bool zaehlimpuls = false;
};

// The message that refuses the typed options, or no value when they can be stored.
std::optional<QString> checkGeneralOptions(const GeneralOptions& options);

// Stores options that checkGeneralOptions accepted and saves the settings.
void saveGeneralOptions(StationSettings& settings, const GeneralOptions& options);

// "Optionen": number of terminals, connection check interval, synchronisation time and the
// counting-pulse switch. Saving makes the station rebuild its terminals.
class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit OptionsDialog(StationSettings& settings, QWidget* parent = nullptr);

private:
    void createControls();
    void save();
    GeneralOptions typed() const;

    StationSettings& m_settings;
    QLabel* m_label1;
    QLineEdit* m_txtAnzahl;
    QLabel* m_label2;
    QLineEdit* m_txtCheckConnectionInterval;
    QLabel* m_label3;
    QLineEdit* m_hh;
    QLineEdit* m_mm;
    QCheckBox* m_chkZaehlImpuls;
    QPushButton* m_cmdSave;
    QPushButton* m_cancel;
};
