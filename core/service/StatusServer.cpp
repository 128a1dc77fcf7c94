#include "core/service/StatusServer.h"

#include "core/counting/CountingStation.h"
#include "core/counting/DatabaseWriter.h"
#include "core/service/TodayCounts.h"
#include "core/storage/Database.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>

namespace {

QByteArray livePage()
{
    QFile page(QStringLiteral(":/service/LivePage.html"));
    return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
}

} // namespace

bool sameSecret(const QByteArray& given, const QByteArray& expected)
{
    if (expected.isEmpty())
        return false;
    unsigned difference = given.size() == expected.size() ? 0 : 1;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= unsigned(quint8(i < given.size() ? given[i] : 0) ^ quint8(expected[i]));
    return difference == 0;
}

StatusServer::StatusServer(const CountingStation& station, ServiceSettings settings, QObject* parent)
    : QAbstractHttpServer(parent), m_station(station), m_settings(std::move(settings)),
      m_todayCounts(std::make_unique<TodayCounts>())
{
    connect(&m_station.synchronizer(), &Synchronizer::linesBooked, this, &StatusServer::countBookedLines);
}

StatusServer::~StatusServer() = default;

std::optional<QString> StatusServer::start()
{
    if (const auto problem = serviceSettingsProblem(m_settings))
        return problem;
    m_port = listen(m_settings.hostAddress(), m_settings.port);
    if (m_port == 0)
        return QStringLiteral("Der Statusdienst kann nicht auf %1:%2 lauschen.")
            .arg(m_settings.address)
            .arg(m_settings.port);
    return std::nullopt;
}

void StatusServer::countBookedLines(int lines)
{
    m_counters.offlineLinesBooked += lines;
}

bool StatusServer::authorized(const QHttpServerRequest& request) const
{
    if (!m_settings.needsToken())
        return true;
    return sameSecret(request.value("Authorization"), "Bearer " + m_settings.token.toUtf8());
}

bool StatusServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    if (!authorized(request)) {
        responder.write(QHttpServerResponder::HeaderList{{"WWW-Authenticate", "Bearer"}},
                        QHttpServerResponder::StatusCode::Unauthorized);
        return true;
    }
    if (request.method() != QHttpServerRequest::Method::Get) {
        responder.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
        return true;
    }
    const QString path = request.url().path();
    const auto json = [&responder](const QJsonArray& array) { responder.write(QJsonDocument(array)); };
    if (path == QLatin1String("/api/terminals")) {
        json(StatusReport::terminals(m_station));
    } else if (path == QLatin1String("/api/floors")) {
        json(StatusReport::floors(m_station));
    } else if (path == QLatin1String("/api/today")) {
        json(StatusReport::today(m_station, *m_todayCounts));
    } else if (path == QLatin1String("/metrics")) {
        m_counters.databaseErrors = databaseErrorCount();
        const DatabaseWriter* writer = stationWriter();
        m_counters.passagesWaiting = writer ? writer->waitingPassages() : 0;
        m_counters.failedWrites = writer ? writer->failedWrites() : 0;
        responder.write(StatusReport::metrics(m_station, m_counters), "text/plain; version=0.0.4; charset=utf-8");
    } else if (path == QLatin1String("/")) {
        responder.write(livePage(), "text/html; charset=utf-8");
    } else {
        return false;
    }
    return true;
}

void StatusServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
