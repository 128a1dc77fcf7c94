#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// One simulated counting terminal on a loopback address: the input channel on TCP 3004 answers
// every "T" with the current input byte; TCP 3001 only accepts. Everything received on 3004 is
// recorded so tests can check polls and flash commands.
class SimulatedTerminal : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 inputPort = 3004;
    static constexpr quint16 secondPort = 3001;

    explicit SimulatedTerminal(const QHostAddress& address, QObject* parent = nullptr);
    ~SimulatedTerminal() override;

    // Starts listening on both ports; false when one of them cannot be bound.
    bool listen();
    // Stops listening and drops every connection.
    void close();
    QHostAddress address() const;

    // Input states as answered to "T": bit k set = input k active.
    void setInputByte(quint8 bits);
    quint8 inputByte() const;
    void setInput(int input, bool active);
    // When set, every answer carries the input byte OR the source's byte of that very moment, so
    // a state that begins and ends between two polls is never reported.
    void setInputSource(std::function<quint8()> source);

    // A person passing a pair: firstInput rises, riseGapMs later secondInput rises, holdMs after
    // that both fall again.
    void passage(int firstInput, int secondInput, int riseGapMs = 100, int holdMs = 150);
    // The same, calling fallen once both inputs are inactive again.
    void passage(int firstInput, int secondInput, int riseGapMs, int holdMs, std::function<void()> fallen);

    // Bytes sent unasked on the input channel (pulse blocks such as "3").
    void sendRaw(const QByteArray& bytes);
    // Bytes sent right after every state byte, so one answer carries several bytes.
    void setExtraAnswerBytes(const QByteArray& extra);
    // While false, requests get no answer (the connection stays open).
    void setAnswering(bool answering);
    // Closes the current connections from the terminal's side; listening goes on.
    void dropConnections();

    bool inputConnected() const;
    bool secondConnected() const;
    // Sends bytes on the second connection, which the station never asks for.
    void sendOnSecond(const QByteArray& bytes);
    int acceptedInputConnections() const;

    QByteArray received() const;
    // Received bytes without the poll requests "A" and "T": the flash commands.
    QByteArray receivedCommands() const;
    void clearReceived();

Q_SIGNALS:
    void bytesReceived(const QByteArray& bytes);
    void inputConnectionChanged(bool connected);

private:
    struct Private;
    std::unique_ptr<Private> d;

    void acceptInput();
    void acceptSecond();
    void readInput();
    void forgetInput(QTcpSocket* socket);
};
