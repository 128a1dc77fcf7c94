#pragma once

#include <QWidget>

class QLabel;
class QTableWidget;
class StatusClient;

// What the counting service counts, shown while it (not this station) holds the counter:
// every terminal's state and day totals, as the status API reports them.
class ServiceViewWindow : public QWidget {
    Q_OBJECT

public:
    explicit ServiceViewWindow(const StatusClient& client, QWidget* parent = nullptr);

private:
    void showTerminals();
    void showReachable(bool reachable);

    const StatusClient& m_client;
    QLabel* m_lblDienst;
    QTableWidget* m_tblDienst;
};
