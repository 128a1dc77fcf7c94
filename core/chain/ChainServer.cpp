/*
 * Serves the pages, the JSON and the metrics by matching each request's path in answer(). start()
 * creates the HTTP server and hands it answer() as its handler; stop() destroys it. The data comes
 * from the shared reader, while ChainReport shapes it. Only a store's hours make a request wait
 * for the reader, and storeHours() first checks the name against the latest overview.
 */
#include "core/chain/ChainServer.h"

#include "core/chain/ChainReader.h"
#include "core/chain/ChainReport.h"
#include "core/service/HttpServer.h"
#include "core/service/StatusServer.h"

#include <QFile>
#include <QJsonDocument>
#include <algorithm>

namespace {

// Alone this path answers the overview; followed by a slash and a name, that store's hours.
const QByteArray storesPath = "/api/filialen";
// Requests are answered one at a time: a store's hours hold the others up at most this long.
constexpr std::chrono::seconds hoursWait(5);

HttpResponse shipped(const QString& resource, const QByteArray& contentType)
{
    QFile file(resource);
    return {200, contentType, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), false};
}

HttpResponse json(const QJsonObject& object)
{
    return {200, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact), false};
}

HttpResponse status(int code)
{
    return {code, QByteArray(), QByteArray(), false};
}

} // namespace

// The reader is kept by reference and must outlive this server; the settings are copied.
ChainServer::ChainServer(ChainReader& reader, const ChainSettings& settings) : m_reader(reader), m_settings(settings) {}

ChainServer::~ChainServer()
{
    stop();
}

std::optional<QString> ChainServer::start()
{
    // The handler captures this, so the HTTP server must not outlive the object; the destructor
    // sees to that through stop().
    m_http = std::make_unique<HttpServer>(HttpServer::Limits(),
                                          [this](const HttpRequest& request) { return answer(request); });
    m_port = m_http->listen(m_settings.http.hostAddress(), m_settings.http.port);
    // Port 0 from listen() means that it failed. Otherwise m_port is the port that port() reports
    // to the caller.
    if (m_port == 0)
        return QStringLiteral("Die Filialübersicht kann nicht auf %1:%2 lauschen.")
            .arg(m_settings.http.address)
            .arg(m_settings.http.port);
    return std::nullopt;
}

void ChainServer::stop()
{
    m_http.reset();
}

HttpResponse ChainServer::answer(const HttpRequest& request)
{
    // Checked before method and path, so a request without the token gets 401 whatever it asks
    // for. The header must match as a whole: for the token "abc" it is "Bearer abc".
    if (m_settings.http.needsToken() && !sameSecret(request.authorization, "Bearer " + m_settings.http.token.toUtf8()))
        return {401, QByteArray(), QByteArray(), true};
    if (request.method != "GET")
        return status(405);
    const QByteArray& path = request.path;
    if (path == "/")
        return shipped(QStringLiteral(":/chain/ChainPage.html"), "text/html; charset=utf-8");
    if (path == "/filiale.html")
        return shipped(QStringLiteral(":/chain/StorePage.html"), "text/html; charset=utf-8");
    if (path == "/tabelle.js")
        return shipped(QStringLiteral(":/chain/PageTable.js"), "text/javascript; charset=utf-8");
    if (path == storesPath)
        return json(ChainReport::overview(m_reader.overview().get(), m_reader.health(), m_settings.pollSeconds));
    if (path == "/metrics")
        return {200, "text/plain; version=0.0.4; charset=utf-8",
                ChainReport::metrics(m_reader.overview().get(), m_reader.health()), false};
    // The exact path was handled above. From "/api/filialen/Nord" the first 14 characters are cut,
    // which leaves "Nord".
    if (path.startsWith(QByteArray(storesPath + "/")))
        return storeHours(QString::fromUtf8(path.mid(storesPath.size() + 1)));
    return status(404);
}

// A name the last overview does not hold is answered 404 without asking the server.
HttpResponse ChainServer::storeHours(const QString& store)
{
    // Holding the shared pointer keeps this overview alive during the search, even if the reader
    // publishes a newer one meanwhile.
    const std::shared_ptr<const ChainOverview> chain = m_reader.overview();
    if (!chain)
        return status(503);
    const bool known = std::any_of(chain->stores.cbegin(), chain->stores.cend(),
                                   [&](const ChainOverview::Store& one) { return one.name == store; });
    if (!known)
        return status(404);
    // Blocks this request for up to hoursWait; no result by then is answered 503, as is a missing
    // overview.
    const std::optional<StoreHours> hours = m_reader.storeHours(store, hoursWait);
    return hours ? json(ChainReport::storeHours(*hours)) : status(503);
}
