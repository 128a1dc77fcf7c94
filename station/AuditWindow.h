#pragma once

#include "core/calibration/AuditDoor.h"
#include "core/calibration/AuditResult.h"
#include "core/calibration/CorrectionFactor.h"

#include <QWidget>
#include <vector>

class AuditArchive;
class AuditSession;
class CountingStation;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

// "Zählprüfung": a person counts the people passing one door by hand ("Ein" with + or ↑, "Aus"
// with − or ↓) while the station's own count of that door since the start stands beside it; at the
// end of the time or with "Beenden" the result is stored, with "Abbrechen" it is dropped. Below,
// the past audits with their accuracy, to delete or to print as a verification report, and the
// correction factors they give, each with how many more audits it needs.
class AuditWindow : public QWidget {
    Q_OBJECT

public:
    explicit AuditWindow(CountingStation& station, QWidget* parent = nullptr);
    ~AuditWindow() override;

private:
    void createControls();
    void createShortcuts();
    void fillDoors();
    void startAudit();
    void finishAudit();
    void cancelAudit();
    void countIn();
    void countOut();
    void showCounts();
    void showRunning(bool running);
    void auditFinished(const AuditResult& result);
    void auditSaved(const AuditResult& audit, bool ok);
    void showAudits(const std::vector<AuditResult>& audits, const std::vector<CorrectionFactor>& factors);
    void deleteSelected();
    void printReport();
    const AuditResult* selectedAudit() const;

    CountingStation& m_station;
    AuditArchive* m_archive;
    AuditSession* m_session = nullptr;
    QTimer* m_clock;
    std::vector<AuditDoor> m_doors; // as the door list shows them
    std::vector<AuditResult> m_audits;
    std::vector<CorrectionFactor> m_factors;
    qint64 m_selectAfterLoad = 0;

    QComboBox* m_cmboTuer;
    QSpinBox* m_txtDauer;
    QPushButton* m_btnStart;
    QPushButton* m_btnEin;
    QPushButton* m_btnAus;
    QLabel* m_lblHandEin;
    QLabel* m_lblHandAus;
    QLabel* m_lblStationEin;
    QLabel* m_lblStationAus;
    QLabel* m_lblRestzeit;
    QLabel* m_lblErgebnis;
    QPushButton* m_btnBeenden;
    QPushButton* m_btnAbbrechen;
    QTableWidget* m_tblPruefungen;
    QTableWidget* m_tblFaktoren;
    QComboBox* m_cmboDrucker;
    QPushButton* m_btnPruefbericht;
    QPushButton* m_btnLoeschen;
};
