#pragma once

#include "core/counting/HourlyRecorder.h"

#include <QWidget>
#include <array>
#include <memory>

class PassageDetector;
class Pinger;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTcpSocket;
class QTimer;
class SabotageWatch;

// One counting terminal: polls its inputs over TCP, counts passages into the hourly statistics,
// shows day totals per input, checks reachability and watches for sabotage.
class TerminalWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int pollIntervalMs = 50;
    static constexpr int refreshIntervalMs = 4000;
    static constexpr int synchronizeIntervalMs = 20 * 60 * 1000;
    static constexpr int statusLabelHeightTwips = 615;

    explicit TerminalWindow(QWidget* parent = nullptr);
    ~TerminalWindow() override;

    // Binds the window to terminal i of the settings and connects it.
    void initializeTerminal(int i);
    void ConnectIP();
    void DisconnectIP();
    bool isOn() const;

    // Records one passage on the named input of this terminal.
    void SaveStat(const QString& name);
    // typ 0 offline, 1 online, 2 inactive; refreshes input k's day total and label.
    void showStatusText(int typ, int k);
    qint32 getAnzahl(int k) const { return m_tagesAnzahl[k]; }
    void blinken(int output, int times);

    int terminalIndex() const { return m_terminalIndex; }
    // The timed synchronisation has finished: polling goes on.
    void resumePolling();
    // Replaces the echo source (tests use a scripted one). Takes ownership.
    void setPinger(Pinger* pinger);

Q_SIGNALS:
    void dayTotalsChanged();
    void synchronizationRequested(const QString& address);
    void optionsRequested(int terminalIndex);

private:
    void createControls();
    void createTimers();
    void placeControls(int units);
    bool isConnected() const;

    void btnConnectClick();
    void txtIPChange();
    void pollTick();
    void dataArrival();
    void zaehle(int value, int k);
    void countInput(int k);
    void refreshTick();
    void synchronizeTick();
    void pingIt(const QString& text);
    void echoFinished(int status);
    void markUnreachable();
    void hostNotFound();
    void recordTerminalEvent(int k, const QString& grund, const QString& location);
    void sabotageStarted(int k);
    void sabotageStopped(int k);
    void setStatus(const QString& text, const QColor& background);

    int m_terminalIndex = 0;
    std::array<qint32, 4> m_tagesAnzahl{};

    QPlainTextEdit* m_txtStatus;
    QLineEdit* m_txtIP;
    QPushButton* m_btnConnect;
    QPushButton* m_btnOptions;
    QLabel* m_seinheitLabel;
    std::array<QLabel*, 4> m_lblStatus{};

    QTcpSocket* m_socketInput;
    QTcpSocket* m_socketIP;
    QTimer* m_tmrZaehler;
    QTimer* m_tmrRefresh;
    QTimer* m_tmrSynchronize;
    std::array<QTimer*, 4> m_tmrControlInput{};

    PassageDetector* m_detector;
    SabotageWatch* m_sabotage;
    Pinger* m_pinger = nullptr;
    std::unique_ptr<HourlyRecorder> m_recorder;
};
