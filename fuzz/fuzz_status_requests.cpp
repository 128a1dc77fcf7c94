// Raw bytes from a client of the status API: the server with its limits reads them on its own
// thread, and keeps answering a plain request afterwards.
#include "core/service/HttpServer.h"
#include "core/support/OpenFileLimit.h"
#include "fuzz/FuzzSupport.h"

#include <arpa/inet.h>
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

// Sends the bytes and, when asked, reads until the server closes; the answer's status (0 when none
// came or none was waited for).
int exchange(const QByteArray& bytes, bool waitForAnswer)
{
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(serverPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        __builtin_trap();
    send(client, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    QByteArray answer;
    if (!waitForAnswer) {
        close(client);
        return 0;
    }
    char buffer[4096];
    pollfd readable{client, POLLIN, 0};
    while (poll(&readable, 1, 10000) > 0) {
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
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
    if (exchange("GET /danach HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", true) != 200)
        __builtin_trap();
    return 0;
}
