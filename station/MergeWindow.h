#pragma once

#include "core/maintenance/MergeDatabases.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// "Statistiken Zusammenfügen": appends every hourly count row of a source database to a target
// database, renaming input names through a table of eight name pairs on the way.
class MergeWindow : public QWidget {
    Q_OBJECT

public:
    explicit MergeWindow(QWidget* parent = nullptr);

private:
    static constexpr int zeilen = 8;

    void createControls();
    void FuelleDBListen();
    void Command2_Click();
    void Command1_Click();
    QVector<Namenspaar> namenspaare() const;
    void progressStep();

    QLabel* m_label1;
    QComboBox* m_quellDB;
    QLabel* m_label2;
    QComboBox* m_zielDB;
    QPushButton* m_command2;
    QCheckBox* m_chkUmbenennen;
    std::array<std::array<QLineEdit*, 2>, zeilen> m_e{};
    QPushButton* m_command1;
    QProgressBar* m_progressBar;
};
