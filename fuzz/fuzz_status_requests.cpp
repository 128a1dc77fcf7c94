// Raw bytes from a client of the status API: the server with its limits reads them on its own
// thread, and keeps answering a plain request afterwards.
#include "core/service/HttpServer.h"
#include "core/support/OpenFileLimit.h"
#include "fuzz/FuzzSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Generous caps and a short idle timeout: a cut-off request holds its connection until the
// timeout, and thousands of inputs a second must not reach a cap.
HttpServer::Limits fuzzLimits()
{
    HttpServer::Limits limits;
    limits.connections = 1u << 15;
    limits.connectionsPerAddress = 1u << 15;
    limits.idleSeconds = 1;
    return limits;
}

quint16 serverPort()
{
    static HttpServer server(fuzzLimits(), [](const HttpRequest& request) {
        // What reaches the handler is a whole request line: a method and an absolute path.
        if (request.method.isEmpty() || !request.path.startsWith('/'))
            __builtin_trap();
        return HttpResponse{200, "text/plain", request.path, false};
    });
    static const quint16 port = server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    return port;
}

// Each connection from another loopback address: tens of thousands a run would otherwise use up
// the ports of one address while their closed connections wait out TIME_WAIT.
void bindNextSource(int client)
{
    static quint32 next = 0;
    const quint32 host = next++ % (250 * 250);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl((127u << 24) | (1u << 16) | ((1 + host / 250) << 8) | (1 + host % 250));
    bind(client, reinterpret_cast<sockaddr*>(&source), sizeof source);
}

// Sends the bytes and, when asked, reads until the server closes; the answer's status (0 when none
// came or none was waited for, -1 when this side could not connect).
int exchange(const QByteArray& bytes, bool waitForAnswer)
{
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bindNextSource(client);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(serverPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(client);
        return -1;
    }
    send(client, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    QByteArray answer;
    if (!waitForAnswer) {
        // Reset rather than closed: no TIME_WAIT left behind on this side.
        const linger reset{1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(client);
        return 0;
    }
    char buffer[4096];
    pollfd readable{client, POLLIN, 0};
    // libFuzzer's timeout alarm interrupts the waits every second; that is no end of the answer.
    while (true) {
        const int ready = poll(&readable, 1, 10000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        answer.append(buffer, got);
    }
    close(client);
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    initFuzzProgram();
    raiseOpenFileLimit();
    if (serverPort() == 0)
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    exchange(fuzzBytes(data, size), false);
    const int status = exchange("GET /danach HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", true);
    if (status != 200 && status != -1)
        __builtin_trap();
    return 0;
}
