#pragma once

#include <QWidget>

class QLabel;
class QTableWidget;
class StatusClient;

// What the counting service counts, shown while it (not this station) holds the counter:
// every terminal's state and day totals (one column per input), as the status API reports them.
class ServiceViewWindow : public QWidget {
    Q_OBJECT

public:
    explicit ServiceViewWindow(const StatusClient& client, QWidget* parent = nullptr);

    // Room for every column in full and for the rows up to a screenful.
    QSize sizeHint() const override;

private:
    void showTerminals();
    void showReachable(bool reachable);
    // Widens the window (its frame in the workspace) until no column is cut off.
    void fitToTable();

    const StatusClient& m_client;
    QLabel* m_lblDienst;
    QTableWidget* m_tblDienst;
};
