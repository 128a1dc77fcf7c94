#pragma once

#include <QMdiArea>

// The station's workspace: the terminal windows and the floor display. It scrolls, so every
// one of many terminal windows can be reached, and brings a window into view on request.
class Workspace : public QMdiArea {
    Q_OBJECT

public:
    explicit Workspace(QWidget* parent = nullptr);

    // Lays the windows out at their own sizes in rows as wide as the workspace, in the order
    // they were opened; the rows below are reached by scrolling.
    void arrangeSideBySide();
    // Restores, activates and scrolls the window into view.
    void bringIntoView(QMdiSubWindow* window);
};
