#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class CounterLock;
class CountingStation;
class StationSettings;
class StatusClient;
class StatusServer;
class SynchronizeWindow;
class FloorDisplay;
class TerminalWindow;
class Workspace;
class QLabel;
class QMdiSubWindow;
class QTimer;
class ServiceAlarmBar;

// The station's main window: one terminal window per link of the counting station, the floor
// display and the menus of the tool windows.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Settings, database, terminals and the program-start event. False when the station
    // cannot run (the reason has been shown).
    bool startUp();

    // Creates a link and a window per configured terminal and connects them.
    void initializeDevices();
    void delDevices();
    void connectToDevice(int i);
    void disconnectAll();
    void connectAll();
    void displayEtagenStatistik();

    TerminalWindow* device(int i) const;
    // Another program counts in this program directory; this window only shows its figures.
    bool isViewing() const { return m_statusClient != nullptr; }
    StationSettings& settings() const { return *m_settings; }
    CountingStation& station() const { return *m_station; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    // Database, terminals and the status API once this window holds the counter lock.
    bool startCounting();
    void startStatusServer();
    void enterViewingMode(const QString& holder);
    void leaveViewingMode();
    void serviceReachabilityChanged(bool reachable);
    void offerCountingHere();
    void countHere();
    void showServiceCounts();
    void reportBoundedSettings();
    void initDevice(int i);
    void settingsChanged(int parts);
    void showFloorDisplay();
    int lowestTerminalBottom() const;
    void showOptions();
    void showTerminalSettings(int terminalIndex);
    void startStatistik();
    void showDelete();
    void testEntry();
    void aboutBox();
    QString windowEntry(const QMdiSubWindow* window) const;
    // Shows a tool window, creating it on first use.
    void showTool(QPointer<QWidget>& window, const std::function<QWidget*()>& create);

    std::unique_ptr<StationSettings> m_settings;
    std::unique_ptr<CountingStation> m_station;
    std::unique_ptr<CounterLock> m_lock;
    std::unique_ptr<StatusServer> m_statusServer;
    StatusClient* m_statusClient = nullptr;
    QPointer<QMdiSubWindow> m_serviceView;
    QPointer<QLabel> m_viewNotice;
    ServiceAlarmBar* m_alarmBar;
    // While the service does not answer: whether the counter lock has become free.
    QTimer* m_counterProbe;
    Workspace* m_mdi;
    QPointer<FloorDisplay> m_floorDisplay;
    QPointer<QWidget> m_floorDialog;
    QPointer<QWidget> m_statusWindow;
    QPointer<QWidget> m_optionsDialog;
    QPointer<QWidget> m_countingPeriodDialog;
    QPointer<QWidget> m_centralDialog;
    QPointer<QWidget> m_alertDialog;
    QPointer<QWidget> m_sabotageOptionsDialog;
    QPointer<QWidget> m_sabotageLogWindow;
    QPointer<QWidget> m_terminalSettingsDialog;
    QPointer<QWidget> m_offlineWindow;
    QPointer<QWidget> m_statisticsWindow;
    QPointer<QWidget> m_deleteDialog;
    QPointer<QWidget> m_copyDaysWindow;
    QPointer<QWidget> m_mergeWindow;
    QPointer<QWidget> m_auditWindow;
    QPointer<QWidget> m_passwordPrompt;
    QPointer<QWidget> m_passwordDialog;
    SynchronizeWindow* m_synchronizeWindow;
    std::vector<TerminalWindow*> m_devices;
};
