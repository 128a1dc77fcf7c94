#pragma once

#include <QObject>
#include <QString>

// Sends ICMP echo requests without blocking the user interface.
class Pinger : public QObject {
    Q_OBJECT

public:
    explicit Pinger(QObject* parent = nullptr);

    // One echo request with the payload "Testdaten"; finished() follows within the timeout, or
    // echoUnavailable() when the system lets this process send no echo request at all.
    virtual void ping(const QString& host);

    static constexpr int timeoutMs = 200;

Q_SIGNALS:
    // status: 0 success (echoTimeMs valid) or a code of pingStatusText (11010 timed out, ...)
    void finished(int status, int echoTimeMs);
    // The host text is no dotted address and no resolvable name.
    void hostNotFound();
    // Neither a ping socket (net.ipv4.ping_group_range) nor a raw ICMP socket (CAP_NET_RAW) is
    // permitted: no echo says anything about the host.
    void echoUnavailable();

protected:
    // While set, echo replies to this pinger's requests are dropped on arrival, so a request
    // ends by its timeout as it would for a terminal that no longer answers.
    void setRepliesIgnored(bool ignored);

private:
    void send(quint32 destination);

    bool m_repliesIgnored = false;
};

// "0   [ ip success ]", "11010   [ ip req timed out ]", any other code "unknown  msg returned".
QString pingStatusText(int code);
