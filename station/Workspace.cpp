/*
 * Provides a scrolling MDI area that can bring one window into view or lay all of them out in
 * rows. Both work in viewport coordinates, in which a window's position shifts with the scroll
 * bars, so each method has to take the scroll position into account.
 */
#include "station/Workspace.h"

#include <QMdiSubWindow>
#include <QScrollBar>
#include <algorithm>

namespace {

// How far to scroll so that [begin, end] lies within [0, visible); the start wins when it
// does not fit.
int scrollDistance(int begin, int end, int visible)
{
    if (begin < 0)
        return begin;
    // With visible = 800, a window from 700 to 899 gives min(700, 100) = 100 and then ends at 799.
    // One from 50 to 1049 is too wide and gives min(50, 250) = 50, which puts its start at 0.
    if (end >= visible)
        return std::min(begin, end - visible + 1);
    return 0;
}

} // namespace

Workspace::Workspace(QWidget* parent) : QMdiArea(parent)
{
    setObjectName(QStringLiteral("mdiArea"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void Workspace::bringIntoView(QMdiSubWindow* window)
{
    if (window->isMinimized())
        window->showNormal();
    window->show();
    setActiveSubWindow(window);
    const QRect frame = window->geometry();
    const QRect visible = viewport()->rect();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() +
                                    scrollDistance(frame.left(), frame.right(), visible.width()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                  scrollDistance(frame.top(), frame.bottom(), visible.height()));
}

void Workspace::arrangeSideBySide()
{
    // Positions are taken from the top left of the whole workspace, not of the part scrolled to.
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    const int width = viewport()->width();
    QPoint next(0, 0);
    int rowHeight = 0;
    const QList<QMdiSubWindow*> windows = subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow* window : windows) {
        if (window->isHidden())
            continue;
        if (window->isMinimized())
            window->showNormal();
        const QSize size = window->size();
        // A window wider than the workspace still gets placed: at x = 0 no new row is begun, which
        // would only leave an empty one.
        if (next.x() > 0 && next.x() + size.width() > width) {
            next = QPoint(0, next.y() + rowHeight);
            rowHeight = 0;
        }
        window->move(next);
        next.rx() += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
}
