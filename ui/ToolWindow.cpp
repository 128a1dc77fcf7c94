/*
 * Gives widgets a double-click action through an event filter and turns widgets into named
 * windows.
 */
#include "ui/ToolWindow.h"

#include <QEvent>
#include <QWidget>

namespace {

class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QWidget* widget, std::function<void()> action)
        : QObject(widget), m_widget(widget), m_action(std::move(action))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::MouseButtonDblClick && m_widget->isEnabled()) {
            m_action();
            // Consumes the event, so the widget's own double-click handling does not run.
            return true;
        }
        return false;
    }

private:
    QWidget* m_widget;
    std::function<void()> m_action;
};

} // namespace

namespace maint {

void onDoubleClick(QWidget* widget, std::function<void()> action)
{
    // The widget is the filter's parent and deletes it along with itself.
    widget->installEventFilter(new DoubleClickFilter(widget, std::move(action)));
}

void makeToolWindow(QWidget* window, const QString& name, const QString& caption)
{
    // Changing the flag hides a visible widget, so call this before showing it.
    window->setWindowFlag(Qt::Window);
    window->setObjectName(name);
    window->setWindowTitle(caption);
}

} // namespace maint
