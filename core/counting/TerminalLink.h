#pragma once

#include "core/counting/CountingDay.h"
#include "core/counting/DatabaseWriter.h"
#include "core/counting/PassageDetector.h"

#include <QDateTime>
#include <QObject>
#include <array>
#include <memory>
#include <optional>

class CountingSpanRecorder;
class PhasedTimer;
class Pinger;
class QTcpSocket;
class QTimer;
class SabotageWatch;
class StationSettings;

// One counting terminal without any window: polls its inputs over TCP, pairs edges into
// passages, books them into the hourly rows, keeps the day totals, checks reachability and
// watches for sabotage. Its state comes from the sockets and the echo results.
class TerminalLink : public QObject {
    Q_OBJECT

public:
    static constexpr int pollIntervalMs = 50;
    static constexpr int refreshIntervalMs = 4000;

    enum class State {
        Inactive,     // no address to connect to
        Disconnected, // the user disconnected it
        Connecting,
        Online,      // both connections established
        Offline,     // a connection failed or was lost; retried on the refresh tick
        Unreachable, // no answer to the echo request
    };
    // What an input's display says: counting, not connected, or no passage for a long time.
    enum class InputStatus { Offline, Online, Inactive };
    enum class AddressCheck { Accepted, NotAnAddress, NotConnectable };

    TerminalLink(int index, StationSettings& settings, QObject* parent = nullptr);
    ~TerminalLink() override;

    // Connects to the address of the settings and starts polling.
    AddressCheck start();
    // Uses this address from now on (written to the settings) and connects to it.
    AddressCheck connectTo(const QString& address);
    void reconnect();
    void disconnectFromTerminal();
    // This terminal's own synchronisation runs: no poll meanwhile.
    void pausePolling();
    // Its synchronisation has finished: polling goes on.
    void resumePolling();

    // Records one passage on the named input of this terminal.
    void recordPassage(const QString& inputName);
    // Sets input k's display state.
    void setInputStatus(int k, InputStatus status);
    // Reads the day totals again when the counting day moved on, a name changed or another
    // connection wrote to the database; on the writer's thread, the result comes back later.
    void reloadDayTotals();
    void flash(int output, int times);

    int index() const { return m_index; }
    State state() const { return m_state; }
    QString address() const { return m_address; }
    QString settingsAddress() const;
    // The user asked for a connection (and has not disconnected since).
    bool wantsConnection() const { return m_wantsConnection; }
    bool isOnline() const { return m_state == State::Online; }
    InputStatus inputStatus(int k) const { return m_inputStatus[k]; }
    qint32 dayTotal(int k) const { return m_dayTotals[k]; }
    // The day totals read are those of the counting day that runs now.
    bool dayTotalsCurrent() const;
    QString inputName(int k) const;
    QString terminalName() const;
    int units() const;
    // Invalid before the first answer.
    QDateTime lastAnswer() const;
    // Since when it has not been online (since the link was made, when never); invalid while online.
    QDateTime offlineSince() const;
    bool sabotageRunning(int k) const;

    // Replaces the echo source (tests use a scripted one). Takes ownership.
    void setPinger(Pinger* pinger);

    static AddressCheck checkAddress(const QString& text);

Q_SIGNALS:
    void stateChanged(TerminalLink::State state);
    void inputChanged(int k);
    void dayTotalsChanged();
    // A passage of the named input was counted and handed to the writer (hand counts compare to it).
    void passageCounted(const QString& inputName);
    void sabotageStarted(int k);
    void sabotageStopped(int k);
    void synchronizationWanted(const QString& address);
    // The address is no dotted address and no resolvable name.
    void hostNotFound();

private:
    void createTimers();
    void setState(State state);
    void setAllInputs(InputStatus status);
    void socketConnected();
    void connectionLost();
    void pollTick();
    void dataArrival();
    // Reads the counting method and the pairing refinements of the settings into the detector.
    void applyPairingSettings();
    // Evaluates one report of the four inputs, input by input.
    void countStates(const PassageDetector::States& states, qint64 nowMs);
    void countInput(int k);
    void refreshTick();
    void synchronizeTick();
    void startSynchronizeTimer();
    void echoFinished(int status);
    void markUnreachable();
    void recordInputEvent(int k, const QString& grund, const QString& location);
    void setTimersRunning(bool running);
    void passageWritten(const DatabaseWriter::Passage& passage);
    void applyDayTotals(const QVariant& loaded);
    bool isOwnTotal(const QString& terminal, int k, const QDateTime& time) const;
    QStringList totalsKey() const;

    int m_index;
    StationSettings& m_settings;
    QString m_address;
    State m_state = State::Inactive;
    bool m_wantsConnection = false;
    std::array<InputStatus, 4> m_inputStatus{};
    std::array<qint32, 4> m_dayTotals{};
    qint64 m_lastAnswerMs = -1;
    qint64 m_offlineSinceMs;

    QTcpSocket* m_socketInput;
    QTcpSocket* m_socketIP;
    PhasedTimer* m_pollTimer;
    PhasedTimer* m_refreshTimer;
    QTimer* m_synchronizeTimer;
    std::array<QTimer*, 4> m_watchdogs{};

    PassageDetector m_detector;
    SabotageWatch* m_sabotage;
    Pinger* m_pinger = nullptr;
    DatabaseWriter* m_writer;
    CountingSpanRecorder* m_spans;
    // What the day totals in memory count: their names, hour ranges and the database version read.
    QStringList m_totalsKey;
    std::optional<std::array<CountingDay::HourRange, 2>> m_totalRanges;
    qint64 m_dataVersion = -1;
};
