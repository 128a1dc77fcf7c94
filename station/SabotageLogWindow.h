#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class FlexGrid;
class QComboBox;
class QLabel;
class QPushButton;

// The kinds of display of the sabotage log, in the order of its selection list.
enum class SabotageAnzeige { SabotageAktionen = 0, ProgrammStartEnde = 1, AlleEintraege = 2 };

// Rows of tblSabotage of one kind, newest first: Terminal, Eingang, Datum (dd.MM.yyyy HH:mm:ss),
// Grund. Empty when the table cannot be read (the failure is logged).
QVector<QStringList> sabotageRows(const QSqlDatabase& db, SabotageAnzeige kind);

// Deletes every row of tblSabotage; false (and logged) when that failed.
bool clearSabotageTable(const QSqlDatabase& db);

// "Übersicht über mögliche Sabotage Aktionen": the events of tblSabotage by kind, sorted by a
// pressed header, printed or deleted. Reads through a database connection of its own.
class SabotageLogWindow : public QWidget {
    Q_OBJECT

public:
    explicit SabotageLogWindow(QWidget* parent = nullptr);
    ~SabotageLogWindow() override;

    void DoSort(int column);

private:
    void createControls();
    void resetFlex();
    void fillFlex();
    void clearTable();
    void printTable();

    QString m_connectionName;
    QSqlDatabase m_db;
    QComboBox* m_cmboSabotage;
    FlexGrid* m_flex;
    QLabel* m_lblDrucker;
    QComboBox* m_cmboDrucker;
    QPushButton* m_btnDel;
    QPushButton* m_btnPrint;
    QPushButton* m_cmdCancel;
};
