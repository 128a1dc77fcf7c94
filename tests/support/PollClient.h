#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <vector>

// The station's side of a terminal's input channel, run through the event loop like the real one.
class PollClient {
    // Declared first so they outlive the socket whose handlers use them.
    QTimer m_poll;
    QElapsedTimer m_clock;

public:
    struct Sample {
        qint64 atMs;
        quint8 bits;
    };

    PollClient()
    {
        m_poll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_poll, &QTimer::timeout, &socket, [this] { send("T"); });
        QObject::connect(&socket, &QIODevice::readyRead, &socket, [this] {
            if (!m_poll.isActive())
                return;
            for (const char byte : socket.readAll())
                samples.push_back({m_clock.elapsed(), quint8(byte)});
        });
    }

    bool connectTo(const QHostAddress& address, quint16 port = 3004)
    {
        socket.connectToHost(address, port);
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    void send(const QByteArray& bytes) { socket.write(bytes); }

    bool waitForBytes(qint64 count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this, count] { return socket.bytesAvailable() >= count; }, timeoutMs);
    }

    bool waitForDisconnect()
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    }

    // Sends "T" every intervalMs and keeps each answer byte with the time it arrived.
    void startPolling(int intervalMs)
    {
        samples.clear();
        m_clock.start();
        m_poll.start(intervalMs);
    }

    void stopPolling() { m_poll.stop(); }

    std::vector<Sample> samples;
    QTcpSocket socket;
};
