#pragma once

#include "core/counting/FloorTotals.h"

#include <QWidget>
#include <array>
#include <vector>

class QLabel;
class QLineEdit;

// "Etagenzähler": one coloured row per floor with the number of people on it.
class FloorDisplay : public QWidget {
    Q_OBJECT

public:
    static constexpr int rows = maxFloors;

    // Shows the rows of the first floorCount floors; the rest stay hidden for this window's life.
    explicit FloorDisplay(int floorCount, QWidget* parent = nullptr);

    // The people on each floor, amber from 90 % of its capacity, red when it is full; beside
    // it, where the floor has one, the balanced figure "Ausgeglichen: n".
    void showTotals(const std::vector<FloorReading>& totals);

private:
    void showReading(int row, const FloorReading& reading);
    QLabel* balancedLabel(int row, int topTwips, const QColor& background);

    std::array<QLabel*, rows> m_lblEtage{};
    std::array<QLineEdit*, rows> m_txtEtage{};
    std::array<QLabel*, rows> m_lblAusgeglichen{};
};
