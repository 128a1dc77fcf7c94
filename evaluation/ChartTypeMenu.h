#pragma once

#include <QMenu>

class EvaluationChart;
class QActionGroup;

// The chart's menu "mnucharttype" ("Chart Typ"), opened by the right mouse button on the chart:
// the types under "3D Chart" and "2D Chart", and "Reihen". A chosen type is drawn at once and kept
// as [Chart] type in einstellung.ini.
class ChartTypeMenu : public QMenu {
    Q_OBJECT

public:
    ChartTypeMenu(EvaluationChart* chart, QWidget* parent);

    // Draws the chart in the type einstellung.ini holds and checks it; false when that is no chart
    // type, and the chart keeps the type it has.
    bool restore();

private:
    struct Item {
        const char* name;
        const char* text;
        int code;
    };

    void addTypes(const QString& title, const QString& name, const Item* first, const Item* last);
    void chooseType(int code);
    void checkShownType();

    EvaluationChart* m_chart;
    QActionGroup* m_types;
};
