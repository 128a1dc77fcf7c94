/*
 * Builds a menu that arranges the workspace's windows and lists them below a filter field. The
 * list is rebuilt whenever the menu is about to show and whenever the filter text changes, so it
 * follows windows opened, closed or renamed in between. Choosing an entry, or pressing Return for
 * the first one, hands its window to Workspace::bringIntoView().
 */
#include "station/WindowMenu.h"

#include "station/Workspace.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidgetAction>

WindowMenu::WindowMenu(Workspace& workspace, Label label, QWidget* parent)
    : QMenu(QStringLiteral("&Fenster"), parent), m_workspace(workspace), m_label(std::move(label)),
      m_filter(new QLineEdit(this))
{
    setObjectName(QStringLiteral("mnufenster"));
    menuAction()->setObjectName(QStringLiteral("mnufenster"));
    addAction(QStringLiteral("&Nebeneinander"), &m_workspace, &Workspace::arrangeSideBySide)
        ->setObjectName(QStringLiteral("mnunebeneinander"));
    addAction(QStringLiteral("Ü&berlappend"), &m_workspace, &QMdiArea::cascadeSubWindows)
        ->setObjectName(QStringLiteral("mnuueberlappend"));
    addSeparator();
    m_filter->setObjectName(QStringLiteral("txtFensterSuche"));
    m_filter->setPlaceholderText(QStringLiteral("Fenster suchen (Name, Nummer oder Adresse)"));
    m_filter->setClearButtonEnabled(true);
    auto* filterAction = new QWidgetAction(this);
    filterAction->setDefaultWidget(m_filter);
    addAction(filterAction);
    connect(m_filter, &QLineEdit::textChanged, this, &WindowMenu::listWindows);
    connect(m_filter, &QLineEdit::returnPressed, this, &WindowMenu::openFirstListed);
    connect(this, &QMenu::aboutToShow, this, &WindowMenu::listWindows);
}

QString WindowMenu::entryText(const QMdiSubWindow* window) const
{
    const QString text = m_label ? m_label(window) : QString();
    return text.isEmpty() ? window->windowTitle() : text;
}

void WindowMenu::listWindows()
{
    // Only the actions of the previous list are deleted, which also takes them out of the menu;
    // the fixed entries and the filter field stay.
    qDeleteAll(m_entries);
    m_entries.clear();
    // An empty filter lists every window, because any text contains the empty string.
    const QString wanted = m_filter->text().trimmed();
    const QList<QMdiSubWindow*> windows = m_workspace.subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow* window : windows) {
        const QString text = entryText(window);
        if (!text.contains(wanted, Qt::CaseInsensitive))
            continue;
        // The guarded pointer turns null if the window is deleted while its entry is still listed;
        // the entry then does nothing.
        QAction* entry = addAction(text, this, [this, target = QPointer<QMdiSubWindow>(window)] {
            if (target)
                m_workspace.bringIntoView(target);
        });
        entry->setObjectName(QStringLiteral("mnufenster_") + window->objectName());
        entry->setCheckable(true);
        entry->setChecked(window == m_workspace.activeSubWindow());
        m_entries << entry;
    }
}

void WindowMenu::openFirstListed()
{
    if (m_entries.isEmpty())
        return;
    QAction* first = m_entries.first();
    // Closing hides the menu but keeps its entries, so the action is still valid when it is
    // triggered.
    close();
    first->trigger();
}
