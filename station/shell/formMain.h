#pragma once

#include "settings/ModVars.h"

#include <QMainWindow>
#include <array>

class QMdiArea;
class QMdiSubWindow;
class formDevice;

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

    formDevice* device(int i) const { return m_devices[i]; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void reportBoundedSettings();
    void delDevice(int i);

    QMdiArea* m_mdi;
    std::array<formDevice*, maxTerminals> m_devices{};
    bool m_databaseOpen = false;
};
