/*
 * Serves HTTP through libmicrohttpd, whose polling thread calls back into Daemon. When a
 * connection opens, it is counted and gets a ConnectionPlace, which stays attached as its socket
 * context until it closes. A request looks that place up: beyond a cap it is answered with 503 at
 * once, otherwise it goes to the handler, and queue() turns either answer into a library response.
 */
#include "core/service/HttpServer.h"

#include <QByteArray>
#include <cstring>
#include <map>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// One connection's client and whether it came beyond a cap.
struct ConnectionPlace {
    QByteArray client;
    // Decided once, when the connection opens; it stays true even if others close meanwhile.
    bool beyondCap = false;
};

// The key is the raw address without the port, so that all connections of one host count together.
// IPv4 gives 4 bytes and IPv6 gives 16, so the families cannot collide. Clients without a known
// address share the empty key.
QByteArray clientKey(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return QByteArray();
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return QByteArray(reinterpret_cast<const char*>(&v4->sin_addr), sizeof v4->sin_addr);
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return QByteArray(reinterpret_cast<const char*>(&v6->sin6_addr), sizeof v6->sin6_addr);
    }
    return QByteArray();
}

MHD_Result queue(MHD_Connection* connection, const HttpResponse& answer, bool close)
{
    // The library sends after this function has returned, when the answer's body may be gone, so
    // it has to copy it. The cast only satisfies the C signature.
    MHD_Response* response = MHD_create_response_from_buffer(
        size_t(answer.body.size()), const_cast<char*>(answer.body.constData()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    if (!answer.contentType.isEmpty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.constData());
    if (answer.asksForToken)
        MHD_add_response_header(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Bearer");
    if (close)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, unsigned(answer.status), response);
    // Drops this function's own reference; a queued response is kept by the library until it is
    // sent. Needed when queueing failed, too.
    MHD_destroy_response(response);
    return queued;
}

} // namespace

// The counts below are touched only on the server's thread: libmicrohttpd calls back from there.
struct HttpServer::Daemon {
    Limits limits;
    Handler handler;
    MHD_Daemon* daemon = nullptr;
    unsigned open = 0;
    std::map<QByteArray, unsigned> openPerClient;

    void connectionStarted(MHD_Connection* connection, void** context)
    {
        auto* place = new ConnectionPlace{clientKey(connection), false};
        const unsigned fromClient = ++openPerClient[place->client];
        // Both counters are raised whatever the outcome, because connectionClosed() lowers both.
        // With the default limits the 65th open connection, or the 17th from one address, is
        // beyond the cap.
        place->beyondCap = ++open > limits.connections || fromClient > limits.connectionsPerAddress;
        *context = place;
    }

    void connectionClosed(void** context)
    {
        auto* place = static_cast<ConnectionPlace*>(*context);
        if (!place)
            return;
        --open;
        // Erasing at zero keeps the map to clients that are connected now, instead of growing with
        // each address ever seen.
        if (--openPerClient[place->client] == 0)
            openPerClient.erase(place->client);
        delete place;
        *context = nullptr;
    }

    MHD_Result answer(MHD_Connection* connection, const char* url, const char* method)
    {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        const auto* place = info ? static_cast<const ConnectionPlace*>(info->socket_context) : nullptr;
        if (place && place->beyondCap)
            return queue(connection, {MHD_HTTP_SERVICE_UNAVAILABLE, "text/plain; charset=utf-8", "busy\n", false},
                         true);
        // Without an Authorization header the lookup gives null, which becomes an empty array.
        HttpRequest request{method, url,
                            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION)};
        return queue(connection, handler(request), false);
    }
};

HttpServer::HttpServer(const Limits& limits, Handler handler) : m_daemon(std::make_unique<Daemon>())
{
    m_daemon->limits = limits;
    m_daemon->handler = std::move(handler);
}

HttpServer::~HttpServer()
{
    // The library's callbacks hold a pointer to the Daemon, so its thread must have ended before
    // that is freed.
    stop();
}

quint16 HttpServer::listen(const QHostAddress& address, quint16 port)
{
    stop();
    sockaddr_storage storage{};
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        // The address bytes are already in network order and are copied as they are; the port, and
        // the IPv4 address below, are host numbers and must be converted.
        std::memcpy(&v6->sin6_addr, bytes.c, sizeof v6->sin6_addr);
        flags |= MHD_USE_IPv6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
    }
    // The limits go into a variadic call, so their types must be what the library reads: size_t
    // for the memory limit, unsigned for the others. By default it admits 128 connections and 32
    // per address, of which 64 and 16 are served.
    const Limits& limits = m_daemon->limits;
    const MHD_NotifyConnectionCallback notify = [](void* daemon, MHD_Connection* connection, void** context,
                                                   MHD_ConnectionNotificationCode code) {
        auto* owner = static_cast<Daemon*>(daemon);
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
            owner->connectionStarted(connection, context);
        else
            owner->connectionClosed(context);
    };
    // Answered at the first call, when the headers are in: a body is never waited for nor read.
    const MHD_AccessHandlerCallback access = [](void* daemon, MHD_Connection* connection, const char* url,
                                                const char* method, const char*, const char*, size_t*, void**) {
        return static_cast<Daemon*>(daemon)->answer(connection, url, method);
    };
    // Room above the caps, so that a connection beyond them can still be told why.
    m_daemon->daemon =
        MHD_start_daemon(flags, port, nullptr, nullptr, access, m_daemon.get(), MHD_OPTION_SOCK_ADDR, &storage,
                         MHD_OPTION_CONNECTION_LIMIT, limits.connections * 2, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                         limits.connectionsPerAddress * 2, MHD_OPTION_CONNECTION_TIMEOUT, limits.idleSeconds,
                         MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.requestBytes, MHD_OPTION_NOTIFY_CONNECTION, notify,
                         m_daemon.get(), MHD_OPTION_LISTENING_ADDRESS_REUSE, 1u, MHD_OPTION_END);
    if (!m_daemon->daemon)
        return 0;
    // Asked of the library because for port 0 the system chose the number.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon->daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

void HttpServer::stop()
{
    // Waits for the server's thread to end, so the handler must not call it.
    if (m_daemon->daemon)
        MHD_stop_daemon(m_daemon->daemon);
    m_daemon->daemon = nullptr;
}
