/*
 * Runs the terminals' sockets in one epoll loop. listen opens the listeners, serveUntil takes new
 * connections through accept and passes other ready sockets to readFrom, and bytes on the input
 * port go on through serveBytes to answerPoll. m_sockets, indexed by descriptor, tells what each
 * socket is for and must match what epoll watches. The bits last answered are kept per terminal
 * rather than per connection, so they outlive a reconnect.
 */
#include "bench/counting/peer/PeerServer.h"

#include "bench/counting/peer/PeerClock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint16_t inputPort = 3004;
constexpr uint16_t otherPort = 3001;
constexpr char pollRequest = 'T';
constexpr int flashFirst = 0x60;
constexpr int flashLast = 0x7f;

int listenOn(in_addr_t address, uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = address;
    // A port already in use ends up here; the descriptor is closed, so -1 leaves nothing to clean
    // up.
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

PeerServer::PeerServer(const std::string& firstAddress, int terminals, const DoorTimeline& timeline, RunRecord& record)
    : m_firstAddress(firstAddress), m_terminals(terminals), m_timeline(timeline), m_record(record),
      m_answered(size_t(terminals), 0), m_connectedSinceDrop(size_t(terminals), 0)
{
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
}

PeerServer::~PeerServer()
{
    for (size_t fd = 0; fd < m_sockets.size(); ++fd) {
        // A slot of kind None has no open socket: drop clears the slot when it closes the
        // descriptor.
        if (m_sockets[fd].kind != Kind::None)
            close(int(fd));
    }
    close(m_epoll);
}

PeerServer::Socket& PeerServer::socketAt(int fd)
{
    if (size_t(fd) >= m_sockets.size())
        m_sockets.resize(size_t(fd) + 64);
    return m_sockets[size_t(fd)];
}

void PeerServer::watch(int fd, Kind kind, int terminal)
{
    // Descriptor numbers are reused, so the whole slot is overwritten; a leftover inFlash would
    // swallow the new connection's first byte.
    socketAt(fd) = {kind, terminal, false};
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
}

void PeerServer::drop(int fd)
{
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    socketAt(fd) = {};
}

bool PeerServer::listenAt(int terminal, uint16_t port, Kind kind)
{
    in_addr at{};
    if (inet_pton(AF_INET, m_firstAddress.c_str(), &at) != 1)
        return false;
    at.s_addr = htonl(ntohl(at.s_addr) + uint32_t(terminal));
    // Only loopback terminals.
    if ((ntohl(at.s_addr) >> 24) != 127) {
        fprintf(stderr, "%s is no loopback address\n", inet_ntoa(at));
        return false;
    }
    const int fd = listenOn(at.s_addr, port);
    if (fd < 0) {
        fprintf(stderr, "cannot listen on %s:%u\n", inet_ntoa(at), port);
        return false;
    }
    watch(fd, kind, terminal);
    return true;
}

bool PeerServer::listen()
{
    for (int t = 0; t < m_terminals; ++t) {
        if (!listenAt(t, inputPort, Kind::InputListener) || !listenAt(t, otherPort, Kind::OtherListener))
            return false;
    }
    return true;
}

bool PeerServer::listenMuteFtp(uint16_t port)
{
    for (int t = 0; t < m_terminals; t += 3) {
        if (!listenAt(t, port, Kind::MuteListener))
            return false;
    }
    return true;
}

void PeerServer::serveUntil(int64_t untilUs)
{
    epoll_event events[64];
    for (int64_t now = nowUs(); now < untilUs; now = nowUs()) {
        // The added millisecond makes up for the division rounding down; without it the last
        // fraction of a millisecond would be spent in waits of zero length. At most 100 ms pass
        // before the clock is read again.
        const int timeoutMs = int(std::min<int64_t>((untilUs - now) / 1000 + 1, 100));
        const int ready = epoll_wait(m_epoll, events, 64, timeoutMs);
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            const Kind kind = socketAt(fd).kind;
            if (kind == Kind::InputListener || kind == Kind::OtherListener || kind == Kind::MuteListener)
                accept(fd);
            else
                readFrom(fd);
        }
    }
}

void PeerServer::accept(int listener)
{
    const Socket& served = socketAt(listener);
    // Kind and terminal are copied out before the loop, because watch may grow m_sockets and leave
    // served dangling.
    const Kind kind = served.kind == Kind::InputListener   ? Kind::InputStream
                      : served.kind == Kind::OtherListener ? Kind::OtherStream
                                                           : Kind::MuteStream;
    const int terminal = served.terminal;
    // Takes every connection that is waiting; the listener is non-blocking, so accept4 fails
    // instead of hanging once none is left.
    for (int fd; (fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Asks the kernel to attach its receive time to the data, which readFrom looks for in the
        // control messages.
        setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &yes, sizeof yes);
        watch(fd, kind, terminal);
        if (kind != Kind::MuteStream)
            m_connectedSinceDrop[size_t(terminal)] |= kind == Kind::InputStream ? 1 : 2;
    }
}

void PeerServer::dropConnections()
{
    // The listeners stay open, so the program can connect again at once. m_answered stays too: an
    // input still covered after the reconnect is not recorded as a second rise.
    for (size_t fd = 0; fd < m_sockets.size(); ++fd) {
        if (m_sockets[fd].kind == Kind::InputStream || m_sockets[fd].kind == Kind::OtherStream)
            drop(int(fd));
    }
    m_connectedSinceDrop.assign(size_t(m_terminals), 0);
}

int PeerServer::terminalsBack() const
{
    // 3 is both bits set, one for each port.
    return int(std::count(m_connectedSinceDrop.cbegin(), m_connectedSinceDrop.cend(), 3));
}

// The kernel's receive time, so that a poll counts as arrived when it came, not when this thread
// got round to it.
void PeerServer::readFrom(int fd)
{
    char bytes[512];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    iovec buffer{bytes, sizeof bytes};
    msghdr message{};
    message.msg_iov = &buffer;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t count = recvmsg(fd, &message, 0);
    // 0 means the other end has closed, a negative count an error; both end the connection.
    if (count <= 0) {
        drop(fd);
        return;
    }
    // Stands in when the message carries no kernel timestamp.
    int64_t arrivedUs = nowUs();
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_TIMESTAMPNS) {
            timespec at{};
            memcpy(&at, CMSG_DATA(part), sizeof at);
            arrivedUs = steadyFromRealtime(at);
        }
    }
    // Bytes on the other streams are read and discarded; left unread, they would make epoll report
    // the socket again at once.
    if (socketAt(fd).kind == Kind::InputStream)
        serveBytes(fd, bytes, count, arrivedUs);
}

// Polls ("T") are answered, sabotage requests ("A") need nothing, a flash command is two bytes.
void PeerServer::serveBytes(int fd, const char* bytes, ssize_t count, int64_t arrivedUs)
{
    for (ssize_t i = 0; i < count; ++i) {
        Socket& socket = socketAt(fd);
        const int byte = static_cast<unsigned char>(bytes[i]);
        // The second byte of a flash command is skipped whatever its value, even if it equals a
        // poll request. The flag lives in the socket's slot because the two bytes may arrive in
        // separate reads.
        if (socket.inFlash) {
            socket.inFlash = false;
        } else if (byte == pollRequest) {
            answerPoll(fd, socket.terminal, arrivedUs);
        } else if (byte >= flashFirst && byte <= flashLast) {
            socket.inFlash = true;
            // Eight command values belong to each input: 0x69 is 9 above the first, and 9 / 8
            // gives input 1.
            m_record.noteFlash(socket.terminal, (byte - flashFirst) / 8, nowUs());
        }
    }
}

// Noted before it is sent: the program may commit the passage before this thread runs again.
void PeerServer::answerPoll(int fd, int terminal, int64_t arrivedUs)
{
    const int64_t now = nowUs();
    const uint8_t bits = m_timeline.stateAt(terminal, now);
    uint8_t& before = m_answered[size_t(terminal)];
    m_record.notePoll(terminal, arrivedUs);
    // Only bits that were clear in the previous answer are rises: 0101 after 0001 reports 0100. A
    // cover spanning several polls is thus recorded once, at the first answer that shows it.
    m_record.noteAnswer(terminal, uint8_t(bits & ~before), now);
    before = bits;
    if (write(fd, &bits, 1) != 1)
        fprintf(stderr, "answer to terminal %d not sent\n", terminal);
}
