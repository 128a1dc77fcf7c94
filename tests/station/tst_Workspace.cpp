/*
 * Opens the main window with 51 terminals and checks that each can be reached by scrolling,
 * through the window menu and by searching its name, and that the two arrangements place the
 * windows properly. init() writes the settings into a fresh program folder and starts the window
 * from them; the tests then work on the real MDI area, menu and scroll bars. Terminals are counted
 * from 0 in the code and from 1 in names and titles.
 */
#include "station/MainWindow.h"
#include "station/TerminalWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>

namespace {

constexpr int terminals = 51;

// 51 terminals named "Kasse 1" … "Kasse 51"; nothing listens at their addresses.
QByteArray fullStationSettings()
{
    QByteArray ini = "[Verbindung]\r\nAnzahl=" + QByteArray::number(terminals) + "\r\n";
    QByteArray names = "[Namenszuweisungen]\r\n";
    for (int i = 0; i < terminals; ++i) {
        ini += "Adresse" + QByteArray::number(i) + "=127.0.15." + QByteArray::number(i + 1) + "\r\n";
        names += "IPName" + QByteArray::number(i) + "=Kasse " + QByteArray::number(i + 1) + "\r\n";
    }
    return ini + names + "[Sabotage]\r\nisOn=False\r\n";
}

QMdiSubWindow* frameOf(const MainWindow& window, int i)
{
    // The MDI area wraps each terminal window in a subwindow, which is its parent. The result is
    // null if the parent is of another type.
    return qobject_cast<QMdiSubWindow*>(window.device(i)->parentWidget());
}

bool whollyVisible(const QMdiArea& workspace, const QMdiSubWindow* frame)
{
    // Subwindow geometry is relative to the viewport, so both rectangles share one coordinate
    // system. A frame scrolled out of sight still counts as visible for Qt, which is why the
    // rectangle test is needed.
    return frame->isVisible() && workspace.viewport()->rect().contains(frame->geometry());
}

// Scroll positions half a view apart, up to the bar's end.
QList<int> scrollStops(const QScrollBar* bar, int visibleLength)
{
    QList<int> stops;
    // At least 1, or the loop would never advance for a tiny view. With a range of 0 to 1000 and
    // 700 visible the stops are 0, 350, 700 and 1000; a bar without range gives just its maximum.
    const int step = std::max(1, visibleLength / 2);
    for (int value = bar->minimum(); value < bar->maximum(); value += step)
        stops << value;
    return stops << bar->maximum();
}

// The list entries of the "Fenster" menu that are shown, with the menu open.
QList<QAction*> listedWindows(const QMenu* menu)
{
    QList<QAction*> listed;
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        // Entries hidden by the search field are skipped. The menu's order is kept, so without a
        // filter the position in the list is the terminal's index.
        if (action->objectName().startsWith(QLatin1String("mnufenster_")) && action->isVisible())
            listed << action;
    }
    return listed;
}

} // namespace

class TestWorkspace : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;
    std::unique_ptr<MainWindow> m_window;

    // Sweeps both scroll bars over their whole range; every terminal window must be wholly in
    // view at some position.
    void verifyEveryWindowComesIntoView() const
    {
        QMdiArea* area = workspace();
        QScrollBar* across = area->horizontalScrollBar();
        QScrollBar* down = area->verticalScrollBar();
        QSet<int> seen;
        // Stops half a view apart overlap, so a frame no larger than half the view lies wholly
        // inside at one of them, unless it is out of the scroll range. Sightings are collected
        // over all positions and judged only at the end.
        for (int x : scrollStops(across, area->viewport()->width())) {
            across->setValue(x);
            for (int y : scrollStops(down, area->viewport()->height())) {
                down->setValue(y);
                for (int i = 0; i < terminals; ++i) {
                    if (whollyVisible(*area, frameOf(*m_window, i)))
                        seen.insert(i);
                }
            }
        }
        for (int i = 0; i < terminals; ++i)
            QVERIFY2(seen.contains(i), qPrintable(QStringLiteral("Tallero %1 never in view").arg(i + 1)));
    }

    QMdiArea* workspace() const { return control<QMdiArea>(m_window.get(), "mdiArea"); }
    QMenu* openWindowMenu() const
    {
        auto* menu = control<QMenu>(m_window.get(), "mnufenster");
        // popup() returns at once, unlike exec(), so the test can go on working with the open
        // menu.
        menu->popup(m_window->mapToGlobal(QPoint(0, 0)));
        return menu;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        // The settings must be on disk before the main window is created and started, as the
        // terminals come from them.
        m_dir->write(QStringLiteral("einstellung.ini"), fullStationSettings());
        m_window = std::make_unique<MainWindow>();
        QVERIFY(m_window->startUp());
        m_window->resize(1100, 720);
        m_window->show();
        // Geometry and visibility are only meaningful once the window is really shown. A failure
        // here keeps the test function from running.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(m_window->device(terminals - 1));
    }

    void cleanup()
    {
        // The window goes first, while the folder it was working with still exists.
        m_window.reset();
        m_dir.reset();
    }

    void everyTerminalWindowCanBeScrolledIntoView()
    {
        // The bar appears only after the layout has settled, hence the wait. Its presence confirms
        // that the windows do not fit the 1100 by 720 window.
        QTRY_VERIFY(workspace()->horizontalScrollBar()->isVisible());
        verifyEveryWindowComesIntoView();
    }

    void windowMenuListsEveryTerminalAndBringsItIntoView()
    {
        QMenu* menu = openWindowMenu();
        const QList<QAction*> listed = listedWindows(menu);
        QCOMPARE(listed.size(), terminals);
        QCOMPARE(listed.at(36)->text(), QStringLiteral("Tallero 37 – Kasse 37 – 127.0.15.37"));
        // Last, first, then one in between, so the area has to scroll in both directions. The menu
        // is opened and its list read again for each choice.
        for (int i : {50, 0, 36}) {
            listedWindows(openWindowMenu()).at(i)->trigger();
            QMdiSubWindow* frame = frameOf(*m_window, i);
            QCOMPARE(workspace()->activeSubWindow(), frame);
            QVERIFY2(whollyVisible(*workspace(), frame), qPrintable(frame->windowTitle()));
        }
    }

    void aTerminalIsFoundByItsName()
    {
        QMenu* menu = openWindowMenu();
        auto* filter = control<QLineEdit>(menu, "txtFensterSuche");
        // Typed in lower case although the name is Kasse 42, so the search must ignore case. Only
        // one entry may remain.
        QTest::keyClicks(filter, QStringLiteral("kasse 42"));
        const QList<QAction*> listed = listedWindows(menu);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first()->objectName(), QStringLiteral("mnufenster_Tallero_42"));
        // Return in the search field picks the remaining entry, index 41, and closes the menu.
        QTest::keyClick(filter, Qt::Key_Return);
        QMdiSubWindow* frame = frameOf(*m_window, 41);
        QCOMPARE(workspace()->activeSubWindow(), frame);
        QVERIFY(whollyVisible(*workspace(), frame));
        QVERIFY(!menu->isVisible());
    }

    void sideBySideFillsRowsWithoutOverlapAndCascadingStaggers()
    {
        control<QAction>(m_window.get(), "mnunebeneinander")->trigger();
        QTRY_VERIFY(workspace()->verticalScrollBar()->isVisible());
        const int width = workspace()->viewport()->width();
        for (int i = 0; i < terminals; ++i) {
            const QRect frame = frameOf(*m_window, i)->geometry();
            // QRect::right() is the last pixel inside the rectangle, so it must be smaller than
            // the width, not equal to it.
            QVERIFY2(frame.left() >= 0 && frame.right() < width, qPrintable(frameOf(*m_window, i)->windowTitle()));
            // Compares with earlier frames only, which covers each pair once: 1275 pairs for 51
            // windows.
            for (int j = 0; j < i; ++j)
                QVERIFY(!frame.intersects(frameOf(*m_window, j)->geometry()));
        }
        QVERIFY(!workspace()->horizontalScrollBar()->isVisible());
        verifyEveryWindowComesIntoView();

        control<QAction>(m_window.get(), "mnuueberlappend")->trigger();
        // A set drops duplicates, so 51 entries mean that no two cascaded windows share a top left
        // corner.
        QSet<QPair<int, int>> corners;
        for (int i = 0; i < terminals; ++i)
            corners.insert({frameOf(*m_window, i)->x(), frameOf(*m_window, i)->y()});
        QCOMPARE(corners.size(), terminals);
    }
};

QTEST_MAIN(TestWorkspace)
#include "tst_Workspace.moc"
