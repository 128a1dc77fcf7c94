#pragma once

#include "core/settings/ModVars.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class TerminalWindow;
class SynchronizeWindow;
class Synchronizer;
class FloorDisplay;

// The station's main window: one terminal window per configured terminal.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Settings, database, terminal windows and the program-start event. False when the station
    // cannot run (the reason has been shown).
    bool startUp();

    void initializeDevices();
    void initDevice(int i);
    void delDevices();
    void connectToDevice(int i);
    void disconnectAll();
    void connectAll();
    void displayEtagenStatistik();

    TerminalWindow* device(int i) const { return m_devices[i]; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void reportBoundedSettings();
    void delDevice(int i);
    void showFloorDisplay();
    int lowestTerminalBottom() const;
    void showOptions();
    void showTerminalSettings(int terminalIndex);
    void resumePolling(const QString& address);
    void startStatistik();
    void showDelete();
    void testEntry();
    void aboutBox();
    // Shows a tool window, creating it on first use; at (0, 0) when placed is set.
    void showTool(QPointer<QWidget>& window, const std::function<QWidget*()>& create);

    QMdiArea* m_mdi;
    QPointer<FloorDisplay> m_floorDisplay;
    QPointer<QWidget> m_floorDialog;
    QPointer<QWidget> m_statusWindow;
    QPointer<QWidget> m_optionsDialog;
    QPointer<QWidget> m_countingPeriodDialog;
    QPointer<QWidget> m_sabotageOptionsDialog;
    QPointer<QWidget> m_sabotageLogWindow;
    QPointer<QWidget> m_terminalSettingsDialog;
    QPointer<QWidget> m_offlineWindow;
    QPointer<QWidget> m_statisticsWindow;
    QPointer<QWidget> m_deleteDialog;
    QPointer<QWidget> m_copyDaysWindow;
    QPointer<QWidget> m_mergeWindow;
    QPointer<QWidget> m_passwordPrompt;
    Synchronizer* m_synchronizer;
    SynchronizeWindow* m_synchronizeWindow;
    std::array<TerminalWindow*, maxTerminals> m_devices{};
    bool m_databaseOpen = false;
};
