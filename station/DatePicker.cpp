#include "station/DatePicker.h"

#include "core/support/Clock.h"
#include "station/CopyDaysWindow.h"
#include "ui/ToolWindow.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QVBoxLayout>

DatePicker::DatePicker(QWidget* caller)
    : QWidget(caller), m_calendar(named(new QCalendarWidget(this), QStringLiteral("Calendar")))
{
    maint::makeToolWindow(this, QStringLiteral("formCalendar"), QStringLiteral("Bitte wählen Sie ein Datum aus"));
    setWindowFlag(Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DatePicker::datumGewaehlt);
    connect(m_calendar, &QCalendarWidget::activated, this, &DatePicker::datumGewaehlt);
}

DatePicker* DatePicker::open(QWidget* caller, qint16 feldNr)
{
    // A picker that has closed is on its way out and is not used again.
    auto* picker = caller->findChild<DatePicker*>(QString(), Qt::FindDirectChildrenOnly);
    if (!picker || !picker->isVisible())
        picker = new DatePicker(caller);
    picker->aufrufer = caller->objectName();
    picker->feldNr = feldNr;
    picker->m_calendar->setSelectedDate(Clock::today());
    picker->show();
    picker->raise();
    picker->activateWindow();
    return picker;
}

void DatePicker::datumGewaehlt(const QDate& day)
{
    const QString name = aufrufer.toLower();
    const QString t = QStringLiteral("%1.%2.%3").arg(day.day()).arg(day.month()).arg(day.year());
    QWidget* caller = parentWidget();
    const auto fill = [caller, t](const QString& field) {
        if (auto* edit = caller->findChild<QLineEdit*>(field))
            edit->setText(t);
    };
    if (name == QStringLiteral("formcopydb")) {
        fill(feldNr == 1 ? QStringLiteral("vonDatumText") : QStringLiteral("nachDatumText"));
        if (auto* copy = qobject_cast<CopyDaysWindow*>(caller))
            feldNr == 1 ? copy->Command1_Click() : copy->Command2_Click();
    } else if (name == QStringLiteral("formloeschen")) {
        fill(feldNr == 1 ? QStringLiteral("adatum") : QStringLiteral("edatum"));
    }
    close();
}
