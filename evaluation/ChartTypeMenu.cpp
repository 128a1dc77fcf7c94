/*
 * Builds the chart's context menu, in which each type action carries a numeric code. A click hands
 * the code to the chart and then stores it, while restore() goes the other way, from the settings
 * to the chart and the check marks. All type actions share one group, so checking a 2D type
 * unchecks a 3D one.
 */
#include "evaluation/ChartTypeMenu.h"

#include "core/settings/EvaluationSettings.h"
#include "evaluation/ChartSeriesMenu.h"
#include "evaluation/EvaluationChart.h"

#include <QActionGroup>

ChartTypeMenu::ChartTypeMenu(EvaluationChart* chart, QWidget* parent)
    : QMenu(QStringLiteral("Chart Typ"), parent), m_chart(chart), m_types(new QActionGroup(this))
{
    setObjectName(QStringLiteral("mnucharttype"));
    const Item items3D[] = {{"mnu3dl", "3D Linie", 2},
                            {"mnu3db", "3D Balken", 0},
                            {"mnu3df", "3D Fläche", 4},
                            {"mnu3ds", "3D Stufe", 6},
                            {"mnu3dk", "3D Komb", 8}};
    const Item items2D[] = {{"mnu2dl", "2D Linie", 3}, {"mnu2db", "2D Balken", 1}, {"mnu2df", "2D Fläche", 5},
                            {"mnu2ds", "2D Stufe", 7}, {"mnu2dk", "2D Komb", 9},   {"mnu2dp", "2D Torte", 14}};
    addTypes(QStringLiteral("3D Chart"), QStringLiteral("mnu3d"), std::begin(items3D), std::end(items3D));
    addTypes(QStringLiteral("2D Chart"), QStringLiteral("mnu2d"), std::begin(items2D), std::end(items2D));
    auto* seriesMenu = new ChartSeriesMenu(this);
    addMenu(seriesMenu);
    // The chart must exist by now. It gets the stored limit directly, because the connection below
    // only carries later choices.
    m_chart->setTopSeries(seriesMenu->chosen());
    connect(seriesMenu, &ChartSeriesMenu::topChosen, m_chart, &EvaluationChart::setTopSeries);
    connect(m_chart, &EvaluationChart::rightButtonPressed, this, [this](const QPoint& position) { popup(position); });
}

void ChartTypeMenu::addTypes(const QString& title, const QString& name, const Item* first, const Item* last)
{
    QMenu* menu = addMenu(title);
    menu->setObjectName(name);
    for (const Item* item = first; item != last; ++item) {
        auto* type = new QAction(QString::fromUtf8(item->text), this);
        type->setObjectName(QString::fromLatin1(item->name));
        type->setCheckable(true);
        type->setData(item->code);
        m_types->addAction(type);
        menu->addAction(type);
        // The lambda copies the code because item points into an array local to the constructor,
        // gone by the time anyone clicks.
        const int code = item->code;
        connect(type, &QAction::triggered, this, [this, code] { chooseType(code); });
    }
}

bool ChartTypeMenu::restore()
{
    const bool known = m_chart->setChartType(EvaluationSettings::chartType());
    checkShownType();
    return known;
}

void ChartTypeMenu::checkShownType()
{
    const auto types = m_types->actions();
    // Compares with the type the chart really has, not with the stored one, so after a rejected
    // code the check mark still matches the drawing.
    for (QAction* type : types)
        type->setChecked(type->data().toInt() == m_chart->chartType());
}

void ChartTypeMenu::chooseType(int code)
{
    m_chart->setChartType(code);
    EvaluationSettings::setChartType(code);
}
