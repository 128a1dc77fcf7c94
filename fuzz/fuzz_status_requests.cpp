// Raw bytes from a client of the status API: the server with its limits reads them on its own
// thread, answers or closes, and keeps answering a plain request afterwards.
#include "core/service/HttpServer.h"
#include "fuzz/FuzzSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

quint16 serverPort()
{
    static HttpServer server(HttpServer::Limits(), [](const HttpRequest& request) {
        // What reaches the handler is a whole request line: a method and an absolute path.
        if (request.method.isEmpty() || !request.path.startsWith('/'))
            __builtin_trap();
        return HttpResponse{200, "text/plain", request.path, false};
    });
    static const quint16 port = server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    return port;
}

// Sends the bytes, ends the sending side and reads until the server closes; the answer's status
// (0 when none came).
int exchange(const QByteArray& bytes)
{
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(serverPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        __builtin_trap();
    send(client, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    shutdown(client, SHUT_WR);
    QByteArray answer;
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
    if (serverPort() == 0)
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    exchange(fuzzBytes(data, size));
    if (exchange("GET /danach HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") != 200)
        __builtin_trap();
    return 0;
}
