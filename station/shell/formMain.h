#pragma once

#include "settings/ModVars.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class formDevice;
class formSynchronize;
class formZaehlerDisplay;

// The station's main window: one terminal window per configured terminal.
class formMain : public QMainWindow {
    Q_OBJECT

public:
    explicit formMain(QWidget* parent = nullptr);
    ~formMain() override;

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

    formDevice* device(int i) const { return m_devices[i]; }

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
    QPointer<formZaehlerDisplay> m_floorDisplay;
    QPointer<QWidget> m_formEtage;
    QPointer<QWidget> m_formStatus;
    QPointer<QWidget> m_formOptions;
    QPointer<QWidget> m_formResetZeit;
    QPointer<QWidget> m_formSabotageOptions;
    QPointer<QWidget> m_formSabotageView;
    QPointer<QWidget> m_formDeviceEinstellungen;
    QPointer<QWidget> m_formOffline;
    QPointer<QWidget> m_formStatistik;
    QPointer<QWidget> m_formLoeschen;
    QPointer<QWidget> m_formCopyDB;
    QPointer<QWidget> m_formMergeStat;
    QPointer<QWidget> m_formConvert;
    formSynchronize* m_formSynchronize;
    std::array<formDevice*, maxTerminals> m_devices{};
    bool m_databaseOpen = false;
};
