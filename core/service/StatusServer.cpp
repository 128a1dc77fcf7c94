/*
 * Serves the status pages, JSON answers and metrics over HTTP from snapshots of the counting
 * station. Two threads take part: the server's thread runs answer() and never reads the station
 * itself, while the station's thread takes the snapshots in takeStationSnapshot().
 * currentSnapshot() joins them: it queues a call to the station's thread and waits on a condition
 * variable for the result. m_changes counts what happened in the station and decides whether the
 * stored snapshot still serves. The station's thread must therefore run its event loop, or
 * requests that need a snapshot end with 503.
 */
#include "core/service/StatusServer.h"

#include "core/counting/CountingStation.h"
#include "core/service/HttpServer.h"
#include "core/service/LastYearVisitors.h"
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
    // Started once, on the first call from either thread. It does not follow the wall clock, so
    // setting the clock neither ages a snapshot nor keeps it alive.
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

HttpResponse page(const QString& resource)
{
    // The name is one of the fixed names passed by answer(), never a part of the request's path.
    QFile file(QStringLiteral(":/service/") + resource);
    return {200, "text/html; charset=utf-8", file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), false};
}

// A page a person reads when they typed a wrong address; it repeats nothing of the request.
HttpResponse notFound(const QString& text)
{
    // The text goes into the page unescaped, so callers must pass only wording of their own.
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                                        "<title>Seite nicht gefunden</title></head><body style=\"font-family: "
                                        "sans-serif; margin: 2em\"><h1>Seite nicht gefunden</h1><p>%1</p>"
                                        "<p><a href=\"/\">Zur Live-Zählung</a></p></body></html>\n")
                             .arg(text);
    return {404, "text/html; charset=utf-8", html.toUtf8(), false};
}

HttpResponse json(const QJsonDocument& document)
{
    return {200, "application/json", document.toJson(QJsonDocument::Compact), false};
}

// The floor of "/einlass/<n>" (1..), 0 for "/einlass" (the whole shop); none for another path.
std::optional<int> entranceFloor(const QByteArray& path)
{
    if (path == "/einlass")
        return 0;
    if (!path.startsWith("/einlass/"))
        return std::nullopt;
    // 9 is the length of "/einlass/".
    const QByteArray number = path.mid(9);
    bool ok = false;
    // "2" gives 2, while "02" also parses as 2 but prints differently and gives -1, as do "0" and
    // "x". With -1 instead of none, answer() can still name the floors that exist.
    const int floor = number.toInt(&ok);
    // Only the plain form names a floor: no sign, no leading zero.
    if (!ok || floor < 1 || QByteArray::number(floor) != number)
        return -1;
    return floor;
}

HttpResponse status(int code)
{
    return {code, QByteArray(), QByteArray(), false};
}

} // namespace

// Goes through the whole expected text without stopping at the first difference, so the time taken
// does not tell how much of it matched. An empty expected text matches nothing, not even an empty
// one.
bool sameSecret(const QByteArray& given, const QByteArray& expected)
{
    if (expected.isEmpty())
        return false;
    // Needed for a text that is too long: "abcd" against "abc" agrees in all three bytes compared.
    // A text that is too short is filled up with 0 in the loop.
    unsigned difference = given.size() == expected.size() ? 0 : 1;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= unsigned(quint8(i < given.size() ? given[i] : 0) ^ quint8(expected[i]));
    return difference == 0;
}

// The station is kept by reference and must outlive this object. Booked lines are counted from
// here on, not from start().
StatusServer::StatusServer(const CountingStation& station, ServiceSettings settings, QObject* parent)
    : QObject(parent), m_station(station), m_settings(std::move(settings))
{
    connect(&m_station.synchronizer(), &Synchronizer::linesBooked, this, &StatusServer::countBookedLines);
    connect(&m_station, &CountingStation::statusChanged, this, [this] { ++m_changes; });
}

StatusServer::~StatusServer()
{
    {
        // Set under the lock, so a waiting request cannot check the flag, miss the change and then
        // go to sleep.
        const std::lock_guard<std::mutex> lock(m_snapshotMutex);
        m_stopping = true;
    }
    m_snapshotTaken.notify_all();
    // The waiting request is woken first, because the snapshot it waits for cannot be taken while
    // this destructor runs. The server goes before m_lastYear, which its answers use.
    m_http.reset();
    m_lastYear.reset();
}

std::optional<QString> StatusServer::start()
{
    if (const auto problem = serviceSettingsProblem(m_settings))
        return problem;
    // Must exist before listen(), as a request for /api/live may come at once.
    m_lastYear = std::make_unique<LastYearVisitors>();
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
    // Read before the snapshot is taken, so the mark can be too old but never too new; a change in
    // between leads to a new snapshot and is not lost.
    const quint64 change = m_changes;
    // Built without the lock, which is then held only to swap the pointer. A request still working
    // with the former snapshot keeps it alive through its shared pointer.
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
    // Fixed at the start: the request waits for the changes known now. Comparing with the running
    // count could keep it waiting as long as the station keeps changing.
    const quint64 change = m_changes;
    const auto current = [&] {
        return m_snapshot && m_snapshotChange >= change && monotonicMs() - m_snapshotAtMs <= snapshotLifeMs;
    };
    if (current())
        return m_snapshot;
    // A call still queued from an earlier request serves this one too, since it reads the station
    // only when it runs. While the station's thread is stuck, the calls thus do not pile up.
    if (!m_snapshotAsked) {
        // With a snapshot taken at 1000 ms and a request at 1002 ms this waits 3 ms. Only stopping
        // ends the wait early.
        const qint64 wait = m_snapshotAtMs + snapshotSpacingMs - monotonicMs();
        if (m_snapshot && wait > 0)
            m_snapshotTaken.wait_for(lock, std::chrono::milliseconds(wait), [&] { return m_stopping; });
        m_snapshotAsked = true;
        QMetaObject::invokeMethod(this, &StatusServer::takeStationSnapshot, Qt::QueuedConnection);
    }
    // Waiting releases the lock, which takeStationSnapshot() needs to store its result.
    const bool taken = m_snapshotTaken.wait_for(lock, snapshotWait, [&] { return m_stopping || current(); });
    return taken && !m_stopping ? m_snapshot : nullptr;
}

HttpResponse StatusServer::answer(const HttpRequest& request)
{
    // Comes before everything else, so without the token even an unknown path is answered with
    // 401.
    if (!authorized(request))
        return {401, QByteArray(), QByteArray(), true};
    if (request.method != "GET")
        return status(405);
    const QByteArray& path = request.path;
    // The page itself needs no snapshot and loads even while the station's thread is stuck.
    if (path == "/")
        return page(QStringLiteral("LivePage.html"));
    const std::optional<int> floor = entranceFloor(path);
    const bool known = path == "/api/terminals" || path == "/api/floors" || path == "/api/today" ||
                       path == "/api/live" || path == "/api/occupancy" || path == "/metrics";
    // Unknown paths end here and cause no work on the station's thread.
    if (!known && !floor)
        return notFound(QStringLiteral("Diese Adresse gibt es beim Zähldienst nicht."));
    const std::shared_ptr<const StationSnapshot> station = currentSnapshot();
    if (!station)
        return status(503);
    if (floor) {
        // With 3 floors 0 to 3 pass, while 4 and -1 get the page that names the floors. 0, the
        // whole shop, passes even when floor counting is off.
        if (*floor < 0 || *floor > station->floorCount)
            return notFound(station->floorCount == 0
                                ? QStringLiteral("Diese Etage gibt es nicht: die Etagenzählung ist ausgeschaltet.")
                                : QStringLiteral("Diese Etage gibt es nicht. Es gibt die Etagen 1 bis %1.")
                                      .arg(station->floorCount));
        return page(QStringLiteral("EntranceDisplay.html"));
    }
    return answerFromSnapshot(path, *station);
}

// A path not tested here gets the metrics, so a new path must be added both to the list in
// answer() and here.
HttpResponse StatusServer::answerFromSnapshot(const QByteArray& path, const StationSnapshot& station)
{
    if (path == "/api/terminals")
        return json(QJsonDocument(StatusReport::terminals(station)));
    if (path == "/api/floors")
        return json(QJsonDocument(StatusReport::floors(station)));
    if (path == "/api/occupancy")
        return json(QJsonDocument(StatusReport::occupancy(station)));
    // A connection of its own per request: opened and closed on the server's thread.
    if (path == "/api/today") {
        TodayCounts counts;
        return json(QJsonDocument(StatusReport::today(station, counts)));
    }
    if (path == "/api/live") {
        TodayCounts counts;
        // Uses the same ranges as live() does for today, so both years are compared up to the same
        // hour.
        const auto lastYear =
            m_lastYear->figure(TodayCounts::rangesSoFar(station.countingDay, station.takenAt), station.directions);
        return json(QJsonDocument(StatusReport::live(station, counts, lastYear)));
    }
    return {200, "text/plain; version=0.0.4; charset=utf-8", StatusReport::metrics(station), false};
}
