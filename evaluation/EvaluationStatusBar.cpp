/*
 * Splits the status bar into three text panels whose widths share the space 3:1:3. The setters
 * replace a panel's text outright, and an error goes through the same third panel as a notice, so
 * the later of the two is what stays.
 */
#include "evaluation/EvaluationStatusBar.h"

#include "evaluation/StatusPanel.h"

namespace {

StatusPanel* panel(QStatusBar* bar, int number, int stretch)
{
    auto* created = new StatusPanel(bar);
    created->setObjectName(QStringLiteral("StatusBar_") + QString::number(number));
    bar->addWidget(created, stretch);
    return created;
}

} // namespace

// The panels line up in the order they are created, which follows the members' declaration order
// in the class, not this list.
EvaluationStatusBar::EvaluationStatusBar(QWidget* parent)
    : QStatusBar(parent), m_heading(panel(this, 1, 3)), m_source(panel(this, 2, 1)), m_notice(panel(this, 3, 3))
{
    setObjectName(QStringLiteral("StatusBar"));
}

QString EvaluationStatusBar::heading() const
{
    return m_heading->text();
}

void EvaluationStatusBar::setHeading(const QString& text)
{
    m_heading->setText(text);
}

QString EvaluationStatusBar::source() const
{
    return m_source->text();
}

void EvaluationStatusBar::setSource(const QString& text)
{
    m_source->setText(text);
}

void EvaluationStatusBar::setNotice(const QString& text)
{
    m_notice->setText(text);
}

void EvaluationStatusBar::showError(const QString& description)
{
    setNotice(QStringLiteral("Fehler: ") + description);
}
