#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <functional>
#include <memory>

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QByteArray authorization;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    bool asksForToken = false;
};

// An HTTP server on a thread of its own (libmicrohttpd) with the limits of a production server:
// request line and headers bounded, connections capped overall and per client address (503
// beyond), idle connections closed. The handler runs on the server's thread, one request at a
// time, and is asked only once the headers are complete; a body is never read.
class HttpServer {
public:
    struct Limits {
        unsigned connections = 64;
        unsigned connectionsPerAddress = 16;
        unsigned idleSeconds = 5;
        size_t requestBytes = 16 * 1024;
    };
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    HttpServer(const Limits& limits, Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The port listened on (the given one, or the one chosen for 0); 0 when it cannot listen.
    quint16 listen(const QHostAddress& address, quint16 port);
    // Waits for a request being answered.
    void stop();

private:
    struct Daemon;
    std::unique_ptr<Daemon> m_daemon;
};
