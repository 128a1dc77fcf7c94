#pragma once

#include "core/settings/StationSettings.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

using InputNames = std::array<QString, inputsPerTerminal>;
using InputDirections = std::array<InputDirection, inputsPerTerminal>;

// Whether two of the input names in use are equal (exactly, case-sensitive). unitIndex is the
// selected index of the unit list (-1 to 3): inputs 0 to unitIndex are in use.
bool hasDuplicateInputNames(const InputNames& names, int unitIndex);

// What the dialog stores for one terminal.
struct TerminalEinstellungen {
    QString name;
    bool kUnabhaengig = false;
    QString einheiten; // the selected unit text; empty when none is selected
    InputNames eingangNamen;
    InputDirections richtungen;
};

// Stores the terminal's naming and pairing and saves the settings. A unit text that is no
// number leaves the count as it was.
void saveTerminalEinstellungen(StationSettings& settings, int i, const TerminalEinstellungen& values);

// "lokale Einstellungen": name, units, simple pulses, input names and directions of one terminal.
class TerminalSettingsDialog : public QWidget {
    Q_OBJECT

public:
    static const QString warningText;
    static const QString controlCharacterText;

    explicit TerminalSettingsDialog(StationSettings& settings, QWidget* parent = nullptr);

    // Binds the dialog to terminal i and fills it from the settings in memory.
    void initializeForm(int terminalIndex);
    int terminalIndex() const { return m_terminalIndex; }

Q_SIGNALS:
    // Abbrechen: nothing was stored and the terminal wants its connection back.
    void cancelled(int terminalIndex);
    // OK: the settings were stored; the terminal connects again with them.
    void saved(int terminalIndex);

private:
    void createControls();
    void chooseUnits(int x);
    void chooseIndependentInputs(bool ticked);
    void save();
    void cancel();
    InputNames inputNames() const;
    InputDirections inputDirections() const;

    StationSettings& m_settings;
    int m_terminalIndex = 0;
    QLabel* m_label1;
    QLineEdit* m_ip;
    QLabel* m_label3;
    QLineEdit* m_iname;
    std::array<QLabel*, inputsPerTerminal> m_el{};
    std::array<QLineEdit*, inputsPerTerminal> m_e{};
    std::array<QComboBox*, inputsPerTerminal> m_richtung{};
    QLabel* m_label2;
    QComboBox* m_cmboEinheiten;
    QCheckBox* m_chkGetrennt;
    QPushButton* m_cmdOK;
    QPushButton* m_cancel;
};
