/*
 * Sends ICMP echo requests over IPv4 and reports their outcome through Pinger signals. ping turns
 * the host into an address, at once or by a lookup, and hands it to the one EchoDispatcher of the
 * process, which opens its socket on the first request. A sent request waits in m_pending under
 * its sequence number until a reply, an ICMP error or its timer ends it through finish. Failures
 * before that point are queued, so send itself emits no signal. A running event loop is needed to
 * drive the notifier, the timers and the queued signals.
 */
#include "core/counting/Pinger.h"

#include "core/support/Logs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <map>

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int statusSuccess = 0;
constexpr int statusDestNetUnreachable = 11002;
constexpr int statusDestHostUnreachable = 11003;
constexpr int statusTtlExpiredTransit = 11013;
constexpr int statusTtlExpiredReassembly = 11014;
constexpr int statusParamProblem = 11015;
constexpr int statusSourceQuench = 11016;
constexpr int statusTimedOut = 11010;
constexpr int statusGeneralFailure = 11050;

constexpr char echoPayload[] = "Testdaten";
// Leaves out the terminating zero, so 9 bytes go out and the packet has an odd length of 17.
constexpr int payloadSize = sizeof(echoPayload) - 1;
constexpr int icmpHeaderSize = 8;
constexpr int minimumIpHeaderSize = 20;
constexpr quint8 typeEchoReply = 0;
constexpr quint8 typeDestUnreachable = 3;
constexpr quint8 typeSourceQuench = 4;
constexpr quint8 typeEchoRequest = 8;
constexpr quint8 typeTimeExceeded = 11;
constexpr quint8 typeParamProblem = 12;

quint16 read16(const uchar* bytes)
{
    return static_cast<quint16>((bytes[0] << 8) | bytes[1]);
}

quint32 read32(const uchar* bytes)
{
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
}

quint16 internetChecksum(const uchar* bytes, int size)
{
    quint32 sum = 0;
    for (int i = 0; i + 1 < size; i += 2)
        sum += read16(bytes + i);
    // An odd last byte counts as the high half of a word filled up with zero.
    if (size % 2)
        sum += quint32(bytes[size - 1]) << 8;
    // Adds the carries back in until 16 bits remain: 0x2F00F becomes 0xF00F + 2 = 0xF011, and the
    // result is its complement 0x0FEE.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<quint16>(~sum);
}

// The status an ICMP error message stands for; 0 when the message is no error we report.
int statusForIcmpError(int type, int code)
{
    switch (type) {
    case typeDestUnreachable:
        // Codes 0 to 3 map to 11002 to 11005 in order, so code 3 gives 11005; other codes fall
        // back to 11003.
        return code >= 0 && code <= 3 ? statusDestNetUnreachable + code : statusDestHostUnreachable;
    case typeTimeExceeded:
        return code == 0 ? statusTtlExpiredTransit : statusTtlExpiredReassembly;
    case typeParamProblem:
        return statusParamProblem;
    case typeSourceQuench:
        return statusSourceQuench;
    default:
        return 0;
    }
}

int statusForSendError(int error)
{
    switch (error) {
    case ENETUNREACH:
        return statusDestNetUnreachable;
    case EHOSTUNREACH:
        return statusDestHostUnreachable;
    default:
        return statusGeneralFailure;
    }
}

void finishLater(Pinger* pinger, int status)
{
    // Queued with pinger as context, so the signal comes after the caller has returned and is
    // dropped if pinger is destroyed first.
    QMetaObject::invokeMethod(
        pinger, [pinger, status] { Q_EMIT pinger->finished(status, 0); }, Qt::QueuedConnection);
}

void reportUnavailableLater(Pinger* pinger)
{
    QMetaObject::invokeMethod(pinger, &Pinger::echoUnavailable, Qt::QueuedConnection);
}

// One ICMP socket for the whole process. Requests are told apart by their sequence number;
// replies to other processes and our own looped-back requests are ignored.
class EchoDispatcher : public QObject {
public:
    static EchoDispatcher& instance();
    ~EchoDispatcher() override;

    void send(Pinger* pinger, quint32 destination, bool ignoreReply);

private:
    struct Request {
        // Becomes null when the Pinger is destroyed; the entry itself stays until it is finished.
        QPointer<Pinger> pinger;
        // Host byte order, as the comparisons in answer and fail expect.
        quint32 destination = 0;
        bool ignoreReply = false;
        QElapsedTimer sent;
        QTimer* timeout = nullptr;
    };

    using QObject::QObject;
    bool ensureOpen();
    bool openSocket(int type);
    quint16 freeSequence();
    void readAvailable();
    void readErrorQueue();
    void handleIcmp(const uchar* icmp, int size, quint32 source);
    void handleIcmpError(const uchar* icmp, int size, int status);
    void answer(quint16 sequence, quint32 source);
    void fail(quint16 sequence, quint32 destination, int status);
    void finish(std::map<quint16, Request>::iterator request, int status, int echoTimeMs);

    int m_fd = -1;
    bool m_raw = false;
    bool m_openTried = false;
    bool m_notPermitted = false;
    quint16 m_identifier = 0;
    quint16 m_nextSequence = 0;
    QSocketNotifier* m_notifier = nullptr;
    std::map<quint16, Request> m_pending;
};

EchoDispatcher& EchoDispatcher::instance()
{
    // Owned by the application so its notifier and timers go before the event loop does.
    static QPointer<EchoDispatcher> dispatcher;
    // The QPointer is null again once the application object has deleted the dispatcher, so no
    // dangling instance is returned.
    if (!dispatcher)
        dispatcher = new EchoDispatcher(QCoreApplication::instance());
    return *dispatcher;
}

EchoDispatcher::~EchoDispatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool EchoDispatcher::ensureOpen()
{
    // The sockets are tried once per dispatcher; a failure is kept and answered for each later
    // request.
    if (m_openTried)
        return m_fd >= 0;
    m_openTried = true;
    // Unprivileged echo sockets where the system allows them, raw ICMP otherwise.
    if (openSocket(SOCK_DGRAM) || openSocket(SOCK_RAW)) {
        m_identifier = static_cast<quint16>(::getpid());
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &EchoDispatcher::readAvailable);
        return true;
    }
    // The errno of the raw attempt, read before another call can change it.
    const int error = errno;
    m_notPermitted = error == EPERM || error == EACCES;
    logError(QStringLiteral(" Private Sub pingIt "),
             QStringLiteral("ICMP-Socket nicht verfügbar: ") + QString::fromLocal8Bit(std::strerror(error)) +
                 (m_notPermitted ? QStringLiteral("; Erreichbarkeit nach der TCP-Verbindung") : QString()),
             error);
    return false;
}

bool EchoDispatcher::openSocket(int type)
{
    const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_raw = type == SOCK_RAW;
    if (m_raw) {
        // Only the message types that can answer a request reach us.
        icmp_filter filter{};
        // A set bit blocks its type, so the inverted mask lets just these five through.
        filter.data = ~((1u << typeEchoReply) | (1u << typeDestUnreachable) | (1u << typeSourceQuench) |
                        (1u << typeTimeExceeded) | (1u << typeParamProblem));
        ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    } else {
        // Echo sockets report ICMP errors through the error queue only.
        const int on = 1;
        ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
    }
    return true;
}

quint16 EchoDispatcher::freeSequence()
{
    // Skips numbers still pending and wraps from 65535 to 0. The loop ends only if a number is
    // free, which the size check in send ensures.
    while (m_pending.count(m_nextSequence))
        ++m_nextSequence;
    return m_nextSequence++;
}

void EchoDispatcher::send(Pinger* pinger, quint32 destination, bool ignoreReply)
{
    // Missing permission is told apart from other failures: the first emits echoUnavailable, the
    // rest finish with the general failure status.
    if (!ensureOpen() && m_notPermitted) {
        reportUnavailableLater(pinger);
        return;
    }
    if (m_fd < 0 || m_pending.size() > 0xFFFF) {
        finishLater(pinger, statusGeneralFailure);
        return;
    }
    const quint16 sequence = freeSequence();
    // The checksum bytes stay 0 here because the sum is taken over them too; bytes 4 to 7 carry
    // identifier and sequence.
    uchar packet[icmpHeaderSize + payloadSize] = {
        typeEchoRequest, 0, 0, 0, uchar(m_identifier >> 8), uchar(m_identifier), uchar(sequence >> 8), uchar(sequence)};
    std::memcpy(packet + icmpHeaderSize, echoPayload, payloadSize);
    const quint16 checksum = internetChecksum(packet, sizeof packet);
    packet[2] = uchar(checksum >> 8);
    packet[3] = uchar(checksum);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(destination);
    if (::sendto(m_fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0) {
        finishLater(pinger, statusForSendError(errno));
        return;
    }

    // Entered only once sendto succeeded, so a failed send leaves nothing pending. A quick reply
    // is not missed, since it is read later from the event loop.
    Request& request = m_pending[sequence];
    request.pinger = pinger;
    request.destination = destination;
    request.ignoreReply = ignoreReply;
    request.sent.start();
    request.timeout = new QTimer(this);
    request.timeout->setSingleShot(true);
    request.timeout->setTimerType(Qt::PreciseTimer);
    connect(request.timeout, &QTimer::timeout, this, [this, sequence] {
        // Looks the request up by number rather than holding a reference, which would dangle once
        // the entry is erased.
        const auto it = m_pending.find(sequence);
        if (it != m_pending.end())
            finish(it, statusTimedOut, 0);
    });
    request.timeout->start(Pinger::timeoutMs);
}

void EchoDispatcher::readAvailable()
{
    // On echo sockets the error queue goes first, so unreachable targets are reported even when
    // recvfrom finds no data.
    if (!m_raw)
        readErrorQueue();
    uchar buffer[4096];
    // Bounded so a socket that keeps reporting errors cannot hold the event loop.
    for (int round = 0; round < 256; ++round) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t size = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (size < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            continue; // a pending socket error; the error queue carries its details
        }
        if (!m_raw) {
            if (size >= icmpHeaderSize)
                handleIcmp(buffer, int(size), ntohl(from.sin_addr.s_addr));
            continue;
        }
        if (size < minimumIpHeaderSize)
            continue;
        // A raw socket delivers the IP header too; its low nibble counts 32-bit words, so 0x45
        // gives 5 * 4 = 20 bytes. Bytes 12 to 15 hold the source address.
        const int headerSize = (buffer[0] & 0x0F) * 4;
        if (size >= headerSize + icmpHeaderSize)
            handleIcmp(buffer + headerSize, int(size) - headerSize, read32(buffer + 12));
    }
}

void EchoDispatcher::readErrorQueue()
{
    for (;;) {
        uchar data[576];
        alignas(cmsghdr) char control[512];
        sockaddr_in offender{};
        iovec vector{data, sizeof data};
        msghdr message{};
        message.msg_name = &offender;
        message.msg_namelen = sizeof offender;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(m_fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (size < 0)
            return;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_IP || header->cmsg_type != IP_RECVERR)
                continue;
            sock_extended_err error{};
            // Copied, because the control data need not be aligned for the struct.
            std::memcpy(&error, CMSG_DATA(header), sizeof error);
            const int status = statusForIcmpError(error.ee_type, error.ee_code);
            // The queued data is our request as sent; the address is where it was going.
            if (error.ee_origin == SO_EE_ORIGIN_ICMP && status != 0 && size >= icmpHeaderSize &&
                data[0] == typeEchoRequest)
                fail(read16(data + 6), ntohl(offender.sin_addr.s_addr), status);
        }
    }
}

// Callers pass at least the 8 header bytes, so type, code, identifier and sequence can be read
// without a further check.
void EchoDispatcher::handleIcmp(const uchar* icmp, int size, quint32 source)
{
    const quint8 type = icmp[0];
    if (type == typeEchoReply) {
        // Echo sockets get only their own replies, with an identifier the system chose.
        if (!m_raw || read16(icmp + 4) == m_identifier)
            answer(read16(icmp + 6), source);
        return;
    }
    const int status = statusForIcmpError(type, icmp[1]);
    if (m_raw && status != 0)
        handleIcmpError(icmp, size, status);
}

void EchoDispatcher::handleIcmpError(const uchar* icmp, int size, int status)
{
    // An ICMP error quotes the IP header and the first eight bytes of the packet it is about.
    const uchar* quoted = icmp + icmpHeaderSize;
    const int quotedSize = size - icmpHeaderSize;
    if (quotedSize < minimumIpHeaderSize || quoted[9] != IPPROTO_ICMP)
        return;
    const int headerSize = (quoted[0] & 0x0F) * 4;
    // The quoted header may carry options, so the length is checked again with its real size.
    if (quotedSize < headerSize + icmpHeaderSize)
        return;
    const uchar* echo = quoted + headerSize;
    // A raw socket also sees errors about other processes' requests; the identifier sorts those
    // out. Offset 16 is the destination of the quoted packet.
    if (echo[0] == typeEchoRequest && read16(echo + 4) == m_identifier)
        fail(read16(echo + 6), read32(quoted + 16), status);
}

void EchoDispatcher::answer(quint16 sequence, quint32 source)
{
    const auto it = m_pending.find(sequence);
    // A reply to a request already finished finds no entry, one from another address does not
    // match, and both are dropped. With ignoreReply the request goes on until an error or the
    // timeout.
    if (it == m_pending.end() || it->second.destination != source || it->second.ignoreReply)
        return;
    finish(it, statusSuccess, int(it->second.sent.elapsed()));
}

void EchoDispatcher::fail(quint16 sequence, quint32 destination, int status)
{
    const auto it = m_pending.find(sequence);
    if (it != m_pending.end() && it->second.destination == destination)
        finish(it, status, 0);
}

void EchoDispatcher::finish(std::map<quint16, Request>::iterator request, int status, int echoTimeMs)
{
    // Copied before the erase, and the entry is gone before the signal, because a slot may send a
    // new ping or destroy the Pinger. deleteLater is needed as the timer may be the very one whose
    // timeout is running.
    const QPointer<Pinger> pinger = request->second.pinger;
    request->second.timeout->deleteLater();
    m_pending.erase(request);
    if (pinger)
        Q_EMIT pinger->finished(status, echoTimeMs);
}

} // namespace

Pinger::Pinger(QObject* parent) : QObject(parent) {}

void Pinger::ping(const QString& host)
{
    const QString name = host.trimmed();
    QHostAddress address;
    // An IPv6 literal is not sent from here but goes on to the lookup, where only an IPv4 address
    // is accepted.
    if (address.setAddress(name) && address.protocol() == QAbstractSocket::IPv4Protocol) {
        send(address.toIPv4Address());
        return;
    }
    // With this as context the callback is not run once the Pinger is destroyed. An error and a
    // result without IPv4 addresses both end in hostNotFound.
    QHostInfo::lookupHost(name, this, [this](const QHostInfo& info) {
        if (info.error() == QHostInfo::NoError) {
            for (const QHostAddress& found : info.addresses()) {
                if (found.protocol() == QAbstractSocket::IPv4Protocol) {
                    send(found.toIPv4Address());
                    return;
                }
            }
        }
        Q_EMIT hostNotFound();
    });
}

void Pinger::setRepliesIgnored(bool ignored)
{
    // Read when a request is sent: those already pending keep their setting, while a ping still in
    // its lookup takes the new one.
    m_repliesIgnored = ignored;
}

void Pinger::send(quint32 destination)
{
    EchoDispatcher::instance().send(this, destination, m_repliesIgnored);
}

QString pingStatusText(int code)
{
    static const std::map<int, const char*> names = {
        {0, "ip success"},
        {200, "ping timeout"},
        {11001, "ip buf too_small"},
        {11002, "ip dest net unreachable"},
        {11003, "ip dest host unreachable"},
        {11004, "ip dest prot unreachable"},
        {11005, "ip dest port unreachable"},
        {11006, "ip no resources"},
        {11007, "ip bad option"},
        {11008, "ip hw_error"},
        {11009, "ip packet too_big"},
        {11010, "ip req timed out"},
        {11011, "ip bad req"},
        {11012, "ip bad route"},
        {11013, "ip ttl expired transit"},
        {11014, "ip ttl expired reassem"},
        {11015, "ip param_problem"},
        {11016, "ip source quench"},
        {11017, "ip option too_big"},
        {11018, "ip bad destination"},
        {11019, "ip addr deleted"},
        {11020, "ip spec mtu change"},
        {11021, "ip mtu_change"},
        {11022, "ip unload"},
        {11023, "ip addr added"},
        {11050, "ip general failure"},
        {11255, "ip pending"},
    };
    // Code 0 gives "0   [ ip success ]"; a code missing from the table gives the fixed text
    // without its number.
    const auto it = names.find(code);
    if (it == names.end())
        return QStringLiteral("unknown  msg returned");
    return QString::number(code) + QStringLiteral("   [ ") + QLatin1String(it->second) + QStringLiteral(" ]");
}
