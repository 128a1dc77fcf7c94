#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A red bar across the viewing station's window while the counting service does not answer:
// nobody counts. Once nobody holds the counter lock any more, it offers to count here.
class ServiceAlarmBar : public QWidget {
    Q_OBJECT

public:
    explicit ServiceAlarmBar(QWidget* parent = nullptr);

    void showServiceDown(bool counterFree);

Q_SIGNALS:
    void countHereRequested();

private:
    QLabel* m_lblDienstAlarm;
    QPushButton* m_btnHierZaehlen;
};
