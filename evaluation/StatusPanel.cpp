#include "evaluation/StatusPanel.h"

#include <algorithm>

StatusPanel::StatusPanel(QWidget* parent) : QLabel(parent)
{
    // A long text is cut at the panel's edge instead of widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void StatusPanel::setText(const QString& text)
{
    QLabel::setText(text);
    updateToolTip();
}

void StatusPanel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void StatusPanel::updateToolTip()
{
    const int room = contentsRect().width() - 2 * margin() - 2 * std::max(0, indent());
    setToolTip(fontMetrics().horizontalAdvance(text()) > room ? text() : QString());
}
