#pragma once

#include <QWidget>

class QCalendarWidget;

// "Bitte wählen Sie ein Datum aus": a month calendar that reports the picked day ("d.M.yyyy")
// and closes. The window that opened it decides what the day is for.
class DatePicker : public QWidget {
    Q_OBJECT

public:
    // Shows caller's picker with today selected; only the connection made after this call hears
    // the next pick.
    static DatePicker* open(QWidget* caller);

Q_SIGNALS:
    void datePicked(const QString& dayText);

private:
    explicit DatePicker(QWidget* caller);
    void pick(const QDate& day);

    QCalendarWidget* m_calendar;
};
