#pragma once

#include <QMenu>
#include <functional>

class QLineEdit;
class QMdiSubWindow;
class Workspace;

// "Fenster": arranges the workspace's windows side by side or overlapping and lists them, so
// that a window can be found by its name (a filter field narrows the list) and brought into view.
class WindowMenu : public QMenu {
    Q_OBJECT

public:
    using Label = std::function<QString(const QMdiSubWindow*)>;

    // label gives a window's entry in the list; the window's title when it gives nothing.
    WindowMenu(Workspace& workspace, Label label, QWidget* parent = nullptr);

private:
    void listWindows();
    void openFirstListed();
    QString entryText(const QMdiSubWindow* window) const;

    Workspace& m_workspace;
    Label m_label;
    QLineEdit* m_filter;
    QList<QAction*> m_entries;
};
