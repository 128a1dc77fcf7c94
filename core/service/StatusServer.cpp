/*
 * Answers HTTP requests from a shared, read-only snapshot of the station. A request is checked for
 * its token, method and path, then currentSnapshot() hands out the present snapshot or queues
 * takeStationSnapshot() on the station's thread and waits for it. The two threads meet at
 * m_snapshotMutex and m_snapshotTaken, while m_changes, raised on each status change or booking,
 * tells whether a snapshot is out of date. A snapshot is replaced and never altered, so a request
 * can go on reading an old one without the lock.
 */
#include "core/service/StatusServer.h"

#include "core/counting/CountingStation.h"
#include "core/service/HttpServer.h"
#include "core/service/StatusReport.h"
#include "core/service/TodayCounts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <chrono>

namespace {

// Without a change a snapshot serves this long (the age of the last answers it shows).
constexpr qint64 snapshotLifeMs = 1000;
// Snapshots come at most this often, however many clients ask while the station changes.
constexpr qint64 snapshotSpacingMs = 5;
// Longer than this without a snapshot, the station's thread is stuck: answered 503.
constexpr auto snapshotWait = std::chrono::seconds(2);

qint64 monotonicMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

QByteArray livePage()
{
    QFile page(QStringLiteral(":/service/LivePage.html"));
    return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
}

HttpResponse json(const QJsonArray& array)
{
    return {200, "application/json", QJsonDocument(array).toJson(), false};
}

HttpResponse status(int code)
{
    return {code, QByteArray(), QByteArray(), false};
}

} // namespace

bool sameSecret(const QByteArray& given, const QByteArray& expected)
{
    // An empty expected secret matches nothing, not even an empty given text.
    if (expected.isEmpty())
        return false;
    unsigned difference = given.size() == expected.size() ? 0 : 1;
    // The loop runs over the expected length without an early exit, and a shorter given text is
    // filled up with zeros. The size difference noted before keeps a text that is too long from
    // passing on its matching start.
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= unsigned(quint8(i < given.size() ? given[i] : 0) ^ quint8(expected[i]));
    return difference == 0;
}

StatusServer::StatusServer(const CountingStation& station, ServiceSettings settings, QObject* parent)
    : QObject(parent), m_station(station), m_settings(std::move(settings))
{
    connect(&m_station.synchronizer(), &Synchronizer::linesBooked, this, &StatusServer::countBookedLines);
    connect(&m_station, &CountingStation::statusChanged, this, [this] { ++m_changes; });
}

StatusServer::~StatusServer()
{
    {
        // The flag is set under the lock, so a waiting request can't miss it between testing its
        // condition and going to sleep.
        const std::lock_guard<std::mutex> lock(m_snapshotMutex);
        m_stopping = true;
    }
    m_snapshotTaken.notify_all();
    // The HTTP server goes first, by hand: m_http is declared before the mutex and the condition
    // variable, so the usual order would destroy those while its handler could still use them.
    m_http.reset();
}

std::optional<QString> StatusServer::start()
{
    if (const auto problem = serviceSettingsProblem(m_settings))
        return problem;
    m_http = std::make_unique<HttpServer>(HttpServer::Limits(),
                                          [this](const HttpRequest& request) { return answer(request); });
    m_port = m_http->listen(m_settings.hostAddress(), m_settings.port);
    if (m_port == 0)
        return QStringLiteral("Der Statusdienst kann nicht auf %1:%2 lauschen.")
            .arg(m_settings.address)
            .arg(m_settings.port);
    return std::nullopt;
}

void StatusServer::countBookedLines(int lines)
{
    m_offlineLinesBooked += lines;
    ++m_changes;
}

bool StatusServer::authorized(const HttpRequest& request) const
{
    if (!m_settings.needsToken())
        return true;
    return sameSecret(request.authorization, "Bearer " + m_settings.token.toUtf8());
}

// On the station's thread.
void StatusServer::takeStationSnapshot()
{
    // The change number is read before the copy. A change that comes in during the copy then makes
    // the snapshot count as old, and the next request asks for a new one; read afterwards, it
    // could be missed.
    const quint64 change = m_changes;
    auto snapshot = std::make_shared<const StationSnapshot>(takeSnapshot(m_station, m_offlineLinesBooked));
    {
        const std::lock_guard<std::mutex> lock(m_snapshotMutex);
        m_snapshot = std::move(snapshot);
        m_snapshotAtMs = monotonicMs();
        m_snapshotChange = change;
        m_snapshotAsked = false;
    }
    m_snapshotTaken.notify_all();
}

// On the server's thread: a snapshot that shows every change so far, asked from the station's
// thread when needed.
std::shared_ptr<const StationSnapshot> StatusServer::currentSnapshot()
{
    std::unique_lock<std::mutex> lock(m_snapshotMutex);
    // Fixed once per request, so a station that keeps changing can't make the request wait for
    // ever newer snapshots.
    const quint64 change = m_changes;
    const auto current = [&] {
        return m_snapshot && m_snapshotChange >= change && monotonicMs() - m_snapshotAtMs <= snapshotLifeMs;
    };
    if (current())
        return m_snapshot;
    if (!m_snapshotAsked) {
        // With a snapshot taken at 1000 ms and a request at 1002 ms, the wait is 3 ms. Changes in
        // that time are covered by the one snapshot that follows. The wait releases the lock and
        // ends early on shutdown.
        const qint64 wait = m_snapshotAtMs + snapshotSpacingMs - monotonicMs();
        if (m_snapshot && wait > 0)
            m_snapshotTaken.wait_for(lock, std::chrono::milliseconds(wait), [&] { return m_stopping; });
        // Stays set until the snapshot is taken, even if this request times out, so requests to a
        // stuck station don't queue call after call.
        m_snapshotAsked = true;
        QMetaObject::invokeMethod(this, &StatusServer::takeStationSnapshot, Qt::QueuedConnection);
    }
    const bool taken = m_snapshotTaken.wait_for(lock, snapshotWait, [&] { return m_stopping || current(); });
    return taken && !m_stopping ? m_snapshot : nullptr;
}

HttpResponse StatusServer::answer(const HttpRequest& request)
{
    // The token is checked first, so a caller without it can't learn which paths or methods exist.
    if (!authorized(request))
        return {401, QByteArray(), QByteArray(), true};
    if (request.method != "GET")
        return status(405);
    const QByteArray& path = request.path;
    if (path == "/")
        return {200, "text/html; charset=utf-8", livePage(), false};
    // Unknown paths are turned away before a snapshot is asked for, so they cost the station's
    // thread nothing.
    const bool known = path == "/api/terminals" || path == "/api/floors" || path == "/api/today" || path == "/metrics";
    if (!known)
        return status(404);
    const std::shared_ptr<const StationSnapshot> station = currentSnapshot();
    if (!station)
        return status(503);
    if (path == "/api/terminals")
        return json(StatusReport::terminals(*station));
    if (path == "/api/floors")
        return json(StatusReport::floors(*station));
    if (path == "/api/today") {
        // A connection of its own per request: opened and closed on the server's thread.
        TodayCounts counts;
        return json(StatusReport::today(*station, counts));
    }
    return {200, "text/plain; version=0.0.4; charset=utf-8", StatusReport::metrics(*station), false};
}
