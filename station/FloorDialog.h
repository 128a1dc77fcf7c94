#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QGridLayout;
class StationSettings;

// "Zählung auf Etagenebene": number of floors, floor counting on or off, and which terminals
// stand on which floor.
class FloorDialog : public QWidget {
    Q_OBJECT

public:
    explicit FloorDialog(StationSettings& settings, QWidget* parent = nullptr);

Q_SIGNALS:
    // The user counted the people on a floor (1..n) and sets its occupancy to that.
    void occupancyCorrected(int floor, qint64 people);

private:
    StationSettings& m_settings;
    void createControls();
    void loadEtagenOptionen();
    bool saveEtagenOptionen();
    void floorCountChanged();
    void floorSelected(int index);
    void fillEtage(int floor);
    void fillVorhanden();
    void saveEtage(int floor);
    void move(QListWidget* from, QListWidget* to);
    void save();
    void createOccupancyControls(QGridLayout* grid);
    void createBalanceControl(QGridLayout* grid);
    void correctOccupancyByHand();

    QComboBox* m_listEtage;
    QListWidget* m_listZaehlerEtage;
    QListWidget* m_listZaehlerVorhanden;
    QLabel* m_label3;
    QPushButton* m_cmdAdd;
    QPushButton* m_cmdDel;
    QLineEdit* m_txtEtagenAnzahl;
    QCheckBox* m_chkEtagenzaehlung;
    QPushButton* m_cmdSave;
    QPushButton* m_cancel;
    QSpinBox* m_txtKapazitaet;
    QCheckBox* m_chkNullstellen;
    QCheckBox* m_chkAusgleich;
    QSpinBox* m_txtBelegung;
    QPushButton* m_cmdBelegung;
};
