#pragma once

#include "core/chain/ChainSettings.h"

#include <QString>
#include <memory>
#include <optional>

class ChainReader;
class HttpServer;
struct HttpRequest;
struct HttpResponse;

// The head office's page, its JSON API and metrics over HTTP. Answers on the HTTP server's
// threads from the reader's latest overview; a store's hours are asked from the reader. On an
// address other than loopback every request needs the bearer token.
class ChainServer {
public:
    ChainServer(ChainReader& reader, const ChainSettings& settings);
    ~ChainServer();

    // Listens as the settings say; the reason when it cannot.
    std::optional<QString> start();
    void stop();
    quint16 port() const { return m_port; }

private:
    HttpResponse answer(const HttpRequest& request);
    HttpResponse storeHours(const QString& store);

    ChainReader& m_reader;
    ChainSettings m_settings;
    std::unique_ptr<HttpServer> m_http;
    quint16 m_port = 0;
};
