#pragma once

#include "core/evaluation/PeriodSummary.h"

#include <QGroupBox>

class QLabel;
class QPushButton;
class QTableWidget;

// "Kennzahlen" on the query tab: the headline figures of the period typed above, as the
// one-page summary (statistik --bericht) prints them.
class HeadlinePanel : public QGroupBox {
    Q_OBJECT

public:
    explicit HeadlinePanel(QWidget* parent = nullptr);

    void showSummary(const PeriodSummary& summary);
    void showFailure(const QString& text);

Q_SIGNALS:
    // "Kennzahlen anzeigen" was clicked.
    void requested();

private:
    QLabel* label(const char* name);
    void showHeatMap(const PeriodSummary& summary);

    QPushButton* m_show = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_visitors = nullptr;
    QLabel* m_comparison = nullptr;
    QLabel* m_openingDays = nullptr;
    QLabel* m_average = nullptr;
    QLabel* m_peakHour = nullptr;
    QLabel* m_weekday = nullptr;
    QLabel* m_conversion = nullptr; // empty without receipts
    QLabel* m_turnover = nullptr;
    QTableWidget* m_heatMap = nullptr;
    QLabel* m_doors = nullptr;
    QLabel* m_floors = nullptr;
};
