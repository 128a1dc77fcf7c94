/*
 * Polls the central server on the reader's thread and publishes each finished overview for other
 * threads. The mutex guards only m_overview and m_health; the connection, the timer and m_behind
 * are used on the reader's thread alone and need no lock. A failed read closes the connection, and
 * the next poll or hours request opens it again through connected().
 */
#include "core/chain/ChainReader.h"

#include "core/central/CentralConnection.h"
#include "core/chain/ChainQueries.h"
#include "core/support/Clock.h"
#include "core/support/Logs.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <future>

// Opens nothing yet: a Qt database connection may only be used in the thread that created it. The
// object's address in the connection name keeps two readers apart.
ChainReader::ChainReader(const CentralSettings& settings, double pollSeconds, double delayMinutes)
    : m_settings(settings), m_pollMs(int(pollSeconds * 1000)), m_delayMinutes(delayMinutes),
      m_connectionName(QStringLiteral("filialuebersicht-%1").arg(quintptr(this)))
{
}

ChainReader::~ChainReader() = default;

void ChainReader::begin()
{
    // Created here and not in the constructor, so that the timer belongs to the reader's thread.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &ChainReader::poll);
    m_timer->start(m_pollMs);
    // The timer first fires after a full interval, so the first read is started by hand.
    poll();
}

void ChainReader::finish()
{
    if (m_timer)
        m_timer->stop();
    // This is the class's own method, which closes the central connection; it hides
    // QObject::disconnect().
    disconnect();
    thread()->quit();
}

// Null until the first successful read. A caller keeps its snapshot alive through the shared
// pointer even when a poll replaces it; after a failure the last good one stays.
std::shared_ptr<const ChainOverview> ChainReader::overview() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_overview;
}

ChainReader::Health ChainReader::health() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_health;
}

std::optional<StoreHours> ChainReader::storeHours(const QString& store, std::chrono::milliseconds wait)
{
    // Shared with the queued call, so an answer that comes after the caller has given up still has
    // a valid place to go.
    auto answer = std::make_shared<std::promise<std::optional<StoreHours>>>();
    std::future<std::optional<StoreHours>> result = answer->get_future();
    QMetaObject::invokeMethod(
        this, [this, store, answer] { answer->set_value(readHours(store)); }, Qt::QueuedConnection);
    // The wait includes any poll already running. Called on the reader's own thread it would block
    // the very call it waits for until the time is up.
    if (result.wait_for(wait) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

bool ChainReader::connected()
{
    if (m_open)
        return true;
    CentralConnection connection =
        CentralConnection::openReadOnly(m_settings, m_connectionName, QStringLiteral("tallero-zentrale"));
    const QString error = connection.error;
    // Releases this handle before the connection is closed by name; later reads fetch it by name.
    connection.db = QSqlDatabase();
    if (!error.isEmpty()) {
        // Called directly because m_open is still false and disconnect() would do nothing.
        closeCentralConnection(m_connectionName);
        readFailed(error);
        return false;
    }
    m_open = true;
    return true;
}

void ChainReader::disconnect()
{
    if (!m_open)
        return;
    m_open = false;
    closeCentralConnection(m_connectionName);
}

void ChainReader::poll()
{
    if (!connected())
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QString error;
    QElapsedTimer reading;
    reading.start();
    std::optional<ChainOverview> chain = readChainOverview(db, Clock::now(), m_delayMinutes, error);
    if (!chain) {
        // A broken connection is opened afresh at the next poll.
        disconnect();
        readFailed(error);
        return;
    }
    noteBehindStores(*chain);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Logs only a recovery; a first read that succeeds at once is none.
        if (!m_health.ok && !m_firstRead)
            writeErrorLog(QStringLiteral("Zentrale: Lesen geht wieder."));
        m_overview = std::make_shared<const ChainOverview>(std::move(*chain));
        m_health.ok = true;
        m_health.error.clear();
        m_health.lastSuccess = Clock::now();
        m_health.lastReadSeconds = double(reading.nsecsElapsed()) / 1e9;
    }
    m_firstRead = false;
}

void ChainReader::readFailed(const QString& error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Logs only the change from working to failing, or a failure at the very start. Further
    // failures just raise the counter. Failed hours requests come here too, and only a successful
    // poll sets ok again.
    if (m_health.ok || m_firstRead)
        writeErrorLog(QStringLiteral("Zentrale: Lesen gestört: ") + error);
    m_firstRead = false;
    m_health.ok = false;
    m_health.error = error;
    ++m_health.failures;
}

void ChainReader::noteBehindStores(const ChainOverview& chain)
{
    QSet<QString> behind;
    for (const ChainOverview::Store& store : chain.stores) {
        if (!store.behind)
            continue;
        behind.insert(store.name);
        if (!m_behind.contains(store.name))
            writeErrorLog(QStringLiteral("Filiale \"%1\" meldet sich nicht mehr; letzte Meldung: %2.")
                              .arg(store.name, store.lastReport.isValid() ? store.lastReport.toLocalTime().toString(
                                                                                QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                                                                          : QStringLiteral("keine")));
    }
    for (const ChainOverview::Store& store : chain.stores) {
        if (!store.behind && m_behind.contains(store.name))
            writeErrorLog(QStringLiteral("Filiale \"%1\" meldet sich wieder.").arg(store.name));
    }
    // Replaced only now, as both loops compare with the previous poll. A store no longer in the
    // overview drops out without a log line.
    m_behind = behind;
}

std::optional<StoreHours> ChainReader::readHours(const QString& store)
{
    if (!connected())
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QString error;
    std::optional<StoreHours> hours = readStoreHours(db, store, Clock::now(), error);
    if (!hours) {
        disconnect();
        readFailed(error);
    }
    return hours;
}
