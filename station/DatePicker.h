#pragma once

#include <QWidget>

class QCalendarWidget;

// "Bitte wählen Sie ein Datum aus": a month calendar that puts the picked day into a date field
// of the window that opened it (the delete window or the copy window) and closes.
class DatePicker : public QWidget {
    Q_OBJECT

public:
    // Shows the picker of caller, showing today, for its first date field (feldNr 1) or its second
    // one (any other number).
    static DatePicker* open(QWidget* caller, qint16 feldNr);

    // The object name of the window that opened the picker.
    QString aufrufer;
    qint16 feldNr = 1;

private:
    explicit DatePicker(QWidget* caller);
    void datumGewaehlt(const QDate& day);

    QCalendarWidget* m_calendar;
};
