/*
 * Shows a calendar whose click emits the day together with the target set last, then closes the
 * window. One instance can serve several fields, so setTextbox() has to run before it is shown for
 * another one.
 */
#include "evaluation/DayPicker.h"

#include "core/support/DateValues.h"

#include <QCalendarWidget>
#include <QShortcut>
#include <QVBoxLayout>

// Qt::Window makes this a window of its own even with a parent.
DayPicker::DayPicker(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("datumW"));
    setWindowTitle(QStringLiteral("Datum festlegen"));
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("calendarC"));
    m_calendar->setGridVisible(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_calendar);
    // Escape leaves the window like the title bar's close button, with the field unchanged.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& day) {
        Q_EMIT dateChosen(m_target, shortDate(day));
        close();
    });
}

void DayPicker::setTextbox(int target)
{
    m_target = target;
}
