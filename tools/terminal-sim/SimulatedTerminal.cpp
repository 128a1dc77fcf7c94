/*
 * Plays the terminal's end of two TCP connections. readInput() records what comes in on the input
 * connection and, while answering is on, replies to each poll with the stored bits ORed with the
 * optional source. Each server serves one connection, a newer one replacing the older. Listeners
 * follow the input connection through inputConnectionChanged, emitted by acceptInput(),
 * forgetInput() and dropConnections(). Sockets and passage timers both need a running event loop.
 */
#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr char pollRequest = 'T';
constexpr char sabotageRequest = 'A';

// Closes a connection from our side and lets Qt free it once it is down.
void dropSocket(QTcpSocket* socket)
{
    if (!socket)
        return;
    // Cutting the socket's signals first keeps forgetInput() from running for a connection we drop
    // ourselves, so the caller decides what is signalled.
    socket->disconnect();
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    // A socket that was already down emits no further disconnected signal, so it is freed here; a
    // second deleteLater() does no harm.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

} // namespace

struct SimulatedTerminal::Private {
    QHostAddress address;
    QTcpServer inputServer;
    QTcpServer secondServer;
    // QPointer turns null when Qt deletes the socket, so neither pointer can dangle.
    QPointer<QTcpSocket> input;
    QPointer<QTcpSocket> second;
    quint8 bits = 0;
    std::function<quint8()> source;
    QByteArray extra;
    bool answering = true;
    int acceptedInput = 0;
    QByteArray received;
};

SimulatedTerminal::SimulatedTerminal(const QHostAddress& address, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->address = address;
    connect(&d->inputServer, &QTcpServer::newConnection, this, &SimulatedTerminal::acceptInput);
    connect(&d->secondServer, &QTcpServer::newConnection, this, &SimulatedTerminal::acceptSecond);
}

SimulatedTerminal::~SimulatedTerminal()
{
    // Nobody should hear from a terminal that is going away.
    blockSignals(true);
    close();
}

bool SimulatedTerminal::listen()
{
    if (!d->inputServer.isListening() && !d->inputServer.listen(d->address, inputPort))
        return false;
    if (!d->secondServer.isListening() && !d->secondServer.listen(d->address, secondPort)) {
        // Both ports or none: a terminal that got only one does not stay half open.
        d->inputServer.close();
        return false;
    }
    return true;
}

void SimulatedTerminal::close()
{
    d->inputServer.close();
    d->secondServer.close();
    dropConnections();
}

QHostAddress SimulatedTerminal::address() const
{
    return d->address;
}

void SimulatedTerminal::setInputByte(quint8 bits)
{
    d->bits = bits;
}

quint8 SimulatedTerminal::inputByte() const
{
    return d->bits;
}

void SimulatedTerminal::setInput(int input, bool active)
{
    if (input < 0 || input > 7)
        return;
    const auto mask = static_cast<quint8>(1u << input);
    d->bits = active ? quint8(d->bits | mask) : quint8(d->bits & ~mask);
}

void SimulatedTerminal::setInputSource(std::function<quint8()> source)
{
    d->source = std::move(source);
}

void SimulatedTerminal::passage(int firstInput, int secondInput, int riseGapMs, int holdMs)
{
    passage(firstInput, secondInput, riseGapMs, holdMs, {});
}

void SimulatedTerminal::passage(int firstInput, int secondInput, int riseGapMs, int holdMs,
                                std::function<void()> fallen)
{
    // With a gap of 100 and a hold of 150 the first input is active from 0 to 250 ms and the
    // second from 100 to 250. Overlapping passages share the same bits: the one that ends first
    // also clears an input the other still holds. The timers have this as context, so they do not
    // fire once the terminal is gone.
    setInput(firstInput, true);
    QTimer::singleShot(riseGapMs, Qt::PreciseTimer, this, [this, firstInput, secondInput, holdMs, fallen] {
        setInput(secondInput, true);
        QTimer::singleShot(holdMs, Qt::PreciseTimer, this, [this, firstInput, secondInput, fallen] {
            setInput(firstInput, false);
            setInput(secondInput, false);
            if (fallen)
                fallen();
        });
    });
}

void SimulatedTerminal::sendRaw(const QByteArray& bytes)
{
    // Without a connection the bytes are dropped, not kept for later.
    if (inputConnected())
        d->input->write(bytes);
}

void SimulatedTerminal::setExtraAnswerBytes(const QByteArray& extra)
{
    d->extra = extra;
}

void SimulatedTerminal::setAnswering(bool answering)
{
    d->answering = answering;
}

void SimulatedTerminal::dropConnections()
{
    // Read before the sockets go, since dropSocket() changes their state. It also silences them,
    // so the signal has to be sent from here.
    const bool wasConnected = inputConnected();
    dropSocket(d->input);
    dropSocket(d->second);
    d->input = nullptr;
    d->second = nullptr;
    if (wasConnected)
        Q_EMIT inputConnectionChanged(false);
}

bool SimulatedTerminal::inputConnected() const
{
    return d->input && d->input->state() == QAbstractSocket::ConnectedState;
}

bool SimulatedTerminal::secondConnected() const
{
    return d->second && d->second->state() == QAbstractSocket::ConnectedState;
}

int SimulatedTerminal::acceptedInputConnections() const
{
    return d->acceptedInput;
}

QByteArray SimulatedTerminal::received() const
{
    return d->received;
}

QByteArray SimulatedTerminal::receivedCommands() const
{
    QByteArray commands;
    for (const char byte : d->received) {
        if (byte != pollRequest && byte != sabotageRequest)
            commands.append(byte);
    }
    return commands;
}

void SimulatedTerminal::clearReceived()
{
    d->received.clear();
}

void SimulatedTerminal::acceptInput()
{
    while (QTcpSocket* socket = d->inputServer.nextPendingConnection()) {
        // The station reconnects at will: the newest connection is the one we serve.
        dropSocket(d->input);
        d->input = socket;
        ++d->acceptedInput;
        connect(socket, &QIODevice::readyRead, this, &SimulatedTerminal::readInput);
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { forgetInput(socket); });
        // A replaced connection gives no false first, so listeners can get true twice in a row.
        Q_EMIT inputConnectionChanged(true);
    }
}

void SimulatedTerminal::acceptSecond()
{
    while (QTcpSocket* socket = d->secondServer.nextPendingConnection()) {
        dropSocket(d->second);
        d->second = socket;
        // Nothing is exchanged here; drain whatever arrives so the connection stays healthy.
        connect(socket, &QIODevice::readyRead, socket, [socket] { socket->readAll(); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void SimulatedTerminal::sendOnSecond(const QByteArray& bytes)
{
    if (d->second)
        d->second->write(bytes);
}

void SimulatedTerminal::readInput()
{
    if (!d->input)
        return;
    const QByteArray bytes = d->input->readAll();
    if (bytes.isEmpty())
        return;
    d->received.append(bytes);
    if (d->answering) {
        QByteArray answer;
        // Sampled once per read, so polls that arrive together get the same state: two polls in
        // one read with one extra byte set are answered with four bytes. A sabotage request is
        // recorded but gets no answer.
        const quint8 state = d->source ? quint8(d->bits | d->source()) : d->bits;
        for (const char byte : bytes) {
            if (byte == pollRequest)
                answer.append(static_cast<char>(state)).append(d->extra);
        }
        if (!answer.isEmpty())
            d->input->write(answer);
    }
    Q_EMIT bytesReceived(bytes);
}

void SimulatedTerminal::forgetInput(QTcpSocket* socket)
{
    if (d->input != socket)
        return;
    d->input = nullptr;
    // This runs inside the socket's own signal, so the socket must not be deleted at once.
    socket->deleteLater();
    Q_EMIT inputConnectionChanged(false);
}
