#include "station/DatePicker.h"

#include "core/support/Clock.h"
#include "ui/ToolWindow.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

DatePicker::DatePicker(QWidget* caller)
    : QWidget(caller), m_calendar(named(new QCalendarWidget(this), QStringLiteral("Calendar")))
{
    maint::makeToolWindow(this, QStringLiteral("formCalendar"), QStringLiteral("Bitte wählen Sie ein Datum aus"));
    setWindowFlag(Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DatePicker::pick);
    connect(m_calendar, &QCalendarWidget::activated, this, &DatePicker::pick);
}

DatePicker* DatePicker::open(QWidget* caller)
{
    // A picker that has closed is on its way out and is not used again.
    auto* picker = caller->findChild<DatePicker*>(QString(), Qt::FindDirectChildrenOnly);
    if (!picker || !picker->isVisible())
        picker = new DatePicker(caller);
    // The field asked for before is not the one asked for now.
    disconnect(picker, &DatePicker::datePicked, nullptr, nullptr);
    picker->m_calendar->setSelectedDate(Clock::today());
    picker->show();
    picker->raise();
    picker->activateWindow();
    return picker;
}

void DatePicker::pick(const QDate& day)
{
    Q_EMIT datePicked(QStringLiteral("%1.%2.%3").arg(day.day()).arg(day.month()).arg(day.year()));
    close();
}
