#pragma once

#include <QMenu>

class QActionGroup;

// "Reihen" in the chart's menu: every input by name, or only the largest and the others as
// "Rest". The choice is kept as [Chart] Reihen.
class ChartSeriesMenu : public QMenu {
    Q_OBJECT

public:
    explicit ChartSeriesMenu(QWidget* parent = nullptr);

    // The stored choice, checked; 0 for every input.
    int chosen() const;

Q_SIGNALS:
    void topChosen(int top);

private:
    void addChoice(int top, const QString& text);

    QActionGroup* m_choices = nullptr;
};
