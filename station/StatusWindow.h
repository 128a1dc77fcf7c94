#pragma once

#include <QPoint>
#include <QWidget>
#include <array>

class QLabel;

// A small borderless window that stays on top; dragged anywhere, it remembers its position.
// A double click shows or hides the main window.
class StatusWindow : public QWidget {
    Q_OBJECT

public:
    explicit StatusWindow(QWidget* mainWindow);
    ~StatusWindow() override;

    // The window while it exists, else nullptr.
    static StatusWindow* instance();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void savePosition();

    QWidget* m_mainWindow;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

// Where the status window stands (twips): its current place while it exists, else the stored
// place, else its designed one.
QPoint statusWindowPositionTwips();
