#pragma once

#include "core/maintenance/MergeDatabases.h"

#include <QFutureWatcher>
#include <QWidget>
#include <array>
#include <atomic>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// "Statistiken Zusammenfügen": appends every hourly count row of a source database to a target
// database, renaming input names through a table of eight name pairs on the way.
class MergeWindow : public QWidget {
    Q_OBJECT

public:
    explicit MergeWindow(QWidget* parent = nullptr);
    // Waits for a running merge: it ends with its commit or its rollback.
    ~MergeWindow() override;

private:
    static constexpr int zeilen = 8;

    void createControls();
    void FuelleDBListen();
    void readInputNames();
    void mergeDatabases();
    QVector<Namenspaar> namenspaare() const;
    void showProgress();
    void mergeFinished();

    QLabel* m_label1;
    QComboBox* m_quellDB;
    QLabel* m_label2;
    QComboBox* m_zielDB;
    QPushButton* m_readNames;
    QCheckBox* m_chkUmbenennen;
    std::array<std::array<QLineEdit*, 2>, zeilen> m_e{};
    QPushButton* m_startCopy;
    QProgressBar* m_progressBar;
    QFutureWatcher<MergeErgebnis> m_merge;
    // Rows merged so far, counted on the worker thread.
    std::atomic<int> m_mergedRows{0};
    QTimer* m_progressTimer;
};
