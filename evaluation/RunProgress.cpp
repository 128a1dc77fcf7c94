/*
 * Shows how far a running evaluation is by polling a function on a timer, and passes on a click on
 * the cancel button. Nothing is cancelled here: the row stays until its owner calls
 * showRunning(false).
 */
#include "evaluation/RunProgress.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

RunProgress::RunProgress(std::function<int()> progress, QWidget* parent)
    : QWidget(parent), m_progressOf(std::move(progress)), m_bar(new QProgressBar(this)),
      m_cancel(new QPushButton(QStringLiteral("Abbrechen"), this)), m_timer(new QTimer(this))
{
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_cancel->setObjectName(QStringLiteral("Abbrechen_btn"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_cancel);
    // The row keeps its room while hidden: a result resized by it would be drawn anew, a large
    // chart taking longer than the whole evaluation.
    for (QWidget* shown : {static_cast<QWidget*>(m_bar), static_cast<QWidget*>(m_cancel)}) {
        QSizePolicy policy = shown->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        shown->setSizePolicy(policy);
        shown->hide();
    }
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &RunProgress::showProgress);
    connect(m_cancel, &QPushButton::clicked, this, &RunProgress::cancelRequested);
}

void RunProgress::showRunning(bool running)
{
    // A range of 0 to 0 makes the bar a busy indicator. Setting it on each call also clears the
    // scale left by the run before.
    m_bar->setRange(0, 0);
    m_bar->setVisible(running);
    m_cancel->setVisible(running);
    if (running)
        m_timer->start();
    else
        m_timer->stop();
}

void RunProgress::showProgress()
{
    const int progress = m_progressOf();
    // While the extent is unknown the bar is left as it is, which after showRunning() means busy.
    if (progress <= 0)
        return;
    // The scale is per mille: 437 fills 43.7 % of the bar.
    m_bar->setRange(0, 1000);
    m_bar->setValue(progress);
}
