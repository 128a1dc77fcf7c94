/*
 * Offers four mutually exclusive choices for how many inputs the chart draws by name. A click
 * writes the number to the settings first and then emits topChosen, so the stored value and the
 * listeners change in that order.
 */
#include "evaluation/ChartSeriesMenu.h"

#include "core/settings/EvaluationSettings.h"

#include <QActionGroup>

ChartSeriesMenu::ChartSeriesMenu(QWidget* parent) : QMenu(QStringLiteral("Reihen"), parent)
{
    setObjectName(QStringLiteral("mnuReihen"));
    m_choices = new QActionGroup(this);
    addChoice(0, QStringLiteral("Alle Reihen"));
    for (int top : {5, 10, 20})
        addChoice(top, QStringLiteral("Die %1 größten und Rest").arg(top));
    const int stored = EvaluationSettings::chartTopSeries();
    const auto choices = m_choices->actions();
    // A stored number other than 0, 5, 10 or 20 leaves every entry unchecked, though chosen()
    // still returns it.
    for (QAction* choice : choices)
        choice->setChecked(choice->data().toInt() == stored);
}

int ChartSeriesMenu::chosen() const
{
    return EvaluationSettings::chartTopSeries();
}

void ChartSeriesMenu::addChoice(int top, const QString& text)
{
    QAction* choice = addAction(text);
    choice->setObjectName(QStringLiteral("mnuReihen") + QString::number(top));
    choice->setCheckable(true);
    choice->setData(top);
    m_choices->addAction(choice);
    connect(choice, &QAction::triggered, this, [this, top] {
        EvaluationSettings::setChartTopSeries(top);
        Q_EMIT topChosen(top);
    });
}
