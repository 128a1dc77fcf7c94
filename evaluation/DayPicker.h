#pragma once

#include <QWidget>

class QCalendarWidget;

// The date window: a calendar that fills one date field of the main window.
class DayPicker : public QWidget {
    Q_OBJECT

public:
    enum Target { Von = 0, Bis = 1, Datum = 2 };

    explicit DayPicker(QWidget* parent = nullptr);

    void setTextbox(int target);
    int target() const { return m_target; }

Q_SIGNALS:
    // The chosen day as shown in the date fields, for the field given by setTextbox.
    void dateChosen(int target, const QString& text);

private:
    QCalendarWidget* m_calendar;
    int m_target = Von;
};
