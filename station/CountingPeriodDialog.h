#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The message box that refuses a typed counting period.
struct PeriodRefusal {
    QString title;
    QString text;
};

// Checks a counting period typed as "hh:mm" texts; nextDay: it ends on the following day.
// No value when the period can be stored.
std::optional<PeriodRefusal> checkCountingPeriod(const QString& start, const QString& end, bool nextDay);

// "Uhrzeiten für die Zählzeit festlegen": begin and end of the counting day.
class StationSettings;

class CountingPeriodDialog : public QDialog {
    Q_OBJECT

public:
    explicit CountingPeriodDialog(StationSettings& settings, QWidget* parent = nullptr);

private:
    StationSettings& m_settings;
    void createControls();
    void save();

    QLabel* m_label1;
    QLabel* m_label2;
    QLineEdit* m_txtAnfangsZeit;
    QLabel* m_label3;
    QLineEdit* m_txtEndZeit;
    std::array<QRadioButton*, 2> m_optTag{};
    QPushButton* m_btnOK;
    QPushButton* m_cmdCancel;
};
