#pragma once

#include "core/maintenance/StatisticsModel.h"

#include <QWidget>
#include <memory>
#include <optional>

class StationSettings;
class OwnConnection;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// "Dateneinsicht": the hourly count rows of tblstatistik in an editable grid, for all days or a
// range of days, with correction of the counts after a password, export as tab-separated text
// and printing as a table. Reads and writes through a database connection of its own.
class StatisticsWindow : public QWidget {
    Q_OBJECT

public:
    explicit StatisticsWindow(StationSettings& settings, QWidget* parent = nullptr);
    ~StatisticsWindow() override;

    // Shows all rows, or those of a range of days; a query that fails leaves the grid as it was.
    void fuell_aus(const std::optional<DayRange>& range);

    // True while the counts (Haeufigkeit) cannot be edited.
    bool sperrung() const { return m_sperrung; }
    // Opens the counts for editing; the correction password prompt calls it.
    void unlockCorrection();

private:
    StationSettings& m_settings;
    void createControls();
    void openWindow();
    void showRecords();
    void exportRecords();
    void editCorrections();
    void printRecords();

    std::unique_ptr<OwnConnection> m_connection;
    StatisticsModel* m_model;
    bool m_sperrung = true;

    QTableView* m_flex;
    QLabel* m_noflex;
    QGroupBox* m_frame1;
    QPushButton* m_cmdCorrection;
    QLineEdit* m_namee;
    QPushButton* m_cmdExport;
    QLabel* m_label1;
    QLineEdit* m_adatum;
    QLineEdit* m_edatum;
    QPushButton* m_cmdRun;
    QCheckBox* m_pformat;
    QComboBox* m_combo1;
    QPushButton* m_cmdPrint;
    QLabel* m_anzahl;
};
