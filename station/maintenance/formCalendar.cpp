/*
 * Shows a small calendar window whose chosen day is written into a date field of the window that
 * opened it. open() notes the caller's object name and a field number, and datumGewaehlt() uses
 * the two to find the field. The caller must be the picker's parent, because the field is looked
 * up among the parent's children.
 */
#include "formCalendar.h"

#include "MaintenanceWidgets.h"
#include "app/Clock.h"
#include "formCopyDB.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QVBoxLayout>

formCalendar::formCalendar(QWidget* caller)
    : QWidget(caller), m_calendar(named(new QCalendarWidget(this), QStringLiteral("Calendar")))
{
    maint::makeToolWindow(this, QStringLiteral("formCalendar"), QStringLiteral("Bitte wählen Sie ein Datum aus"));
    setWindowFlag(Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &formCalendar::datumGewaehlt);
    connect(m_calendar, &QCalendarWidget::activated, this, &formCalendar::datumGewaehlt);
}

formCalendar* formCalendar::open(QWidget* caller, qint16 feldNr)
{
    // A picker that has closed is on its way out and is not used again.
    auto* picker = caller->findChild<formCalendar*>(QString(), Qt::FindDirectChildrenOnly);
    // Closing hides the picker at once but deletes it only later, so findChild() can still return
    // one that is about to go.
    if (!picker || !picker->isVisible())
        picker = new formCalendar(caller);
    picker->aufrufer = caller->objectName();
    picker->feldNr = feldNr;
    picker->m_calendar->setSelectedDate(Clock::today());
    picker->show();
    picker->raise();
    picker->activateWindow();
    return picker;
}

void formCalendar::datumGewaehlt(const QDate& day)
{
    const QString name = aufrufer.toLower();
    // Day and month are not padded: 5 March 2024 gives "5.3.2024".
    const QString t = QStringLiteral("%1.%2.%3").arg(day.day()).arg(day.month()).arg(day.year());
    QWidget* caller = parentWidget();
    const auto fill = [caller, t](const QString& field) {
        if (auto* edit = caller->findChild<QLineEdit*>(field))
            edit->setText(t);
    };
    // The name is compared in lower case. Field 1 is the first date and any other number the
    // second; a caller with another name gets nothing filled in.
    if (name == QStringLiteral("formcopydb")) {
        fill(feldNr == 1 ? QStringLiteral("vonDatumText") : QStringLiteral("nachDatumText"));
        // The copy window's button handler runs only after the text is set, so that it finds the
        // new date in the field.
        if (auto* copy = qobject_cast<formCopyDB*>(caller))
            feldNr == 1 ? copy->Command1_Click() : copy->Command2_Click();
    } else if (name == QStringLiteral("formloeschen")) {
        fill(feldNr == 1 ? QStringLiteral("adatum") : QStringLiteral("edatum"));
    }
    close();
}
