#pragma once

#include <QPoint>
#include <QWidget>
#include <array>

class CentralUpload;
class QLabel;

// A small borderless window that stays on top; dragged anywhere, it remembers its position.
// A double click shows or hides the main window.
class StatusWindow : public QWidget {
    Q_OBJECT

public:
    // With an upload, a line at the bottom shows the state of the upload to the central server.
    explicit StatusWindow(QWidget* mainWindow, const CentralUpload* upload = nullptr);
    ~StatusWindow() override;

    // The window while it exists, else nullptr.
    static StatusWindow* instance();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void savePosition();
    void showCentralStatus(const CentralUpload& upload);

    QWidget* m_mainWindow;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

// Where the status window stands (twips): its current place while it exists, else the stored
// place, else its designed one.
QPoint statusWindowPositionTwips();
