#include "core/counting/DatabaseWriter.h"

#include "core/counting/HourlyRecorder.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteStatement.h"
#include "core/support/DateValues.h"
#include "core/support/Logs.h"
#include "core/support/ProgramDir.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const QString saveStatLocation = QStringLiteral("Sub SaveStat ");
const QString spanLocation = QStringLiteral(" Zaehlzeit ");
// The number of passages waiting for the database, rewritten in place whenever it changes.
const QString journalName = QStringLiteral("warteschlange.txt");
constexpr int journalWidth = 12;
// A long backlog is written in several transactions so that other programs get the lock between.
constexpr std::size_t maxBatch = 500;
// A quarter of SQLite's own size for an automatic checkpoint: about 1 MiB of log, so that a small
// volume never fills with it.
constexpr int checkpointPages = 256;

std::unique_ptr<DatabaseWriter> theStationWriter;

} // namespace

// A passage in one transaction of its own. A held lock or a failed commit is not logged here: the
// passage goes on to the writer's thread, which waits for the lock and logs once per outage.
struct DatabaseWriter::ImmediateWriter {
    struct Connection {
        QString name;
        ~Connection() { closeDatabase(name); }
    };

    ImmediateWriter(const QString& path, const QString& name)
        : connection{name}, db(openDatabase(path, name, OpenMode::ReadWrite).db),
          recorder(db, HourlyRecorder::RowFailures::ToCaller), begin(db), commit(db), version(db)
    {
        ready = db.isOpen() && QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout=0")) &&
                begin.prepare(QStringLiteral("BEGIN IMMEDIATE")) && commit.prepare(QStringLiteral("COMMIT")) &&
                version.prepare(QStringLiteral("PRAGMA data_version"));
    }

    bool write(const Passage& passage)
    {
        if (!ready || !begin.exec())
            return false;
        const auto added = recorder.add(passage.terminal, passage.input, passage.time);
        if (added == HourRows::Result::Failed || !commit.exec()) {
            rollback(db);
            return false;
        }
        if (added == HourRows::Result::StartedHour)
            recorder.logPreviousHour(passage.terminal, passage.time);
        return true;
    }

    qint64 dataVersion()
    {
        if (!ready || !version.exec() || !version.next())
            return -1;
        const qint64 current = version.value(0).toLongLong();
        version.finish();
        return current;
    }

    Connection connection;
    QSqlDatabase db;
    HourlyRecorder recorder;
    QSqlQuery begin;
    QSqlQuery commit;
    QSqlQuery version;
    bool ready = false;
};

DatabaseWriter::DatabaseWriter(const QString& path, QObject* parent)
    : QObject(parent), m_journal(programFile(journalName))
{
    m_lostAtStart = readLostCount();
    m_journal.open(QIODevice::WriteOnly | QIODevice::Truncate);
    storeWaitingCount();
    m_immediate = std::make_unique<ImmediateWriter>(
        path, QStringLiteral("immediate_%1").arg(reinterpret_cast<quintptr>(this), 0, 16));
    // Its commits leave the checkpoints to the writer's thread, which may wait for the disk.
    if (sqlite3* handle = sqliteHandle(m_immediate->db)) {
        sqlite3_wal_hook(
            handle,
            [](void* writer, sqlite3*, const char*, int pages) {
                if (pages >= checkpointPages)
                    static_cast<DatabaseWriter*>(writer)->requestCheckpoint();
                return SQLITE_OK;
            },
            this);
    } else {
        m_immediate->ready = false;
    }
    m_thread = std::thread([this, path] { writeLoop(path); });
}

DatabaseWriter::~DatabaseWriter()
{
    stop();
}

void DatabaseWriter::stop()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

int DatabaseWriter::readLostCount()
{
    QFile previous(m_journal.fileName());
    if (!previous.open(QIODevice::ReadOnly))
        return 0;
    return std::max(0, previous.readAll().trimmed().toInt());
}

void DatabaseWriter::storeWaitingCount()
{
    if (!m_journal.isOpen())
        return;
    // One system call per change, as it changes with every passage. A failed write leaves the old
    // count, which only makes the next start's report of lost passages less exact.
    const QByteArray count = QByteArray::number(m_waitingPassages).leftJustified(journalWidth, ' ');
    [[maybe_unused]] const auto written = ::pwrite(m_journal.handle(), count.constData(), size_t(count.size()), 0);
}

void DatabaseWriter::addPassage(const Passage& passage)
{
    if (writeAtOnce(passage))
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.emplace_back(passage);
        ++m_waitingPassages;
        storeWaitingCount();
    }
    m_wake.notify_one();
}

void DatabaseWriter::addEvent(const QString& terminal, const QString& eingang, const QString& grund,
                              const QString& location)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.emplace_back(Event{terminal, eingang, grund, jetDateNow(), location});
    }
    m_wake.notify_one();
}

void DatabaseWriter::addCountingSpan(const QString& terminal, const QDateTime& from, const QDateTime& to)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.emplace_back(Span{terminal, from, to});
    }
    m_wake.notify_one();
}

void DatabaseWriter::run(Job job, QObject* context, std::function<void(const QVariant&)> done)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.emplace_back(RunJob{std::move(job), QPointer<QObject>(context), std::move(done)});
    }
    m_wake.notify_one();
}

bool DatabaseWriter::writeAtOnce(const Passage& passage)
{
    if (QThread::currentThread() != thread())
        return false;
    const std::unique_lock<std::mutex> turn(m_writeTurn, std::try_to_lock);
    if (!turn.owns_lock())
        return false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_queue.empty())
            return false;
    }
    if (!m_immediate->write(passage))
        return false;
    // As a passage from the writer's thread arrives: never inside the caller's own handling.
    QMetaObject::invokeMethod(
        this, [this, passage] { handBack(passage); }, Qt::QueuedConnection);
    return true;
}

void DatabaseWriter::requestCheckpoint()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_checkpointWanted = true;
    }
    m_wake.notify_one();
}

qint64 DatabaseWriter::dataVersion()
{
    return m_immediate->dataVersion();
}

int DatabaseWriter::waitingPassages() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_waitingPassages;
}

bool DatabaseWriter::waitUntilWritten(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_written.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_queue.empty(); });
}

void DatabaseWriter::writeLoop(const QString& path)
{
    const QString name = QStringLiteral("writer_%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    {
        QSqlDatabase db = openDatabase(path, name, OpenMode::ReadWrite).db;
        QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(attemptTimeoutMs));
        HourlyRecorder recorder(db, HourlyRecorder::RowFailures::ToCaller);
        std::chrono::steady_clock::time_point giveUp;
        for (;;) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || m_checkpointWanted || !m_queue.empty(); });
            if (std::exchange(m_checkpointWanted, false)) {
                lock.unlock();
                checkpoint(db);
                continue;
            }
            if (m_queue.empty())
                break;
            if (m_stopping && giveUp == std::chrono::steady_clock::time_point())
                giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(closeTimeoutMs);
            if (m_stopping && std::chrono::steady_clock::now() > giveUp)
                break;
            lock.unlock();
            writeNext(db, recorder);
        }
    }
    closeDatabase(name);
}

// Holding the turn: a passage that comes meanwhile waits for this thread instead of adding to the
// log, so the log is copied completely and starts over with the next commit.
void DatabaseWriter::checkpoint(QSqlDatabase& db)
{
    const std::lock_guard<std::mutex> turn(m_writeTurn);
    QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
}

void DatabaseWriter::writeNext(QSqlDatabase& db, HourlyRecorder& recorder)
{
    bool written = true;
    {
        const std::lock_guard<std::mutex> turn(m_writeTurn);
        bool job = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            job = std::holds_alternative<RunJob>(m_queue.front());
        }
        if (job)
            runJob(db);
        else
            written = writeBatch(db, recorder);
    }
    if (!written) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A failure other than a busy lock returns at once: no tight loop.
        m_wake.wait_for(lock, std::chrono::milliseconds(attemptTimeoutMs));
    }
}

void DatabaseWriter::runJob(QSqlDatabase& db)
{
    RunJob job;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        job = std::get<RunJob>(std::move(m_queue.front()));
        m_queue.pop_front();
        if (m_queue.empty())
            m_written.notify_all();
    }
    const QVariant result = job.job(db);
    // Through this object, which outlives the caller: behind the passageWritten signals of what was
    // written before, and dropped when the caller has gone meanwhile.
    QMetaObject::invokeMethod(
        this,
        [context = job.context, done = job.done, result] {
            if (context)
                done(result);
        },
        Qt::QueuedConnection);
}

bool DatabaseWriter::writeBatch(QSqlDatabase& db, HourlyRecorder& recorder)
{
    std::vector<Item> batch;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_queue.begin(); it != m_queue.end() && batch.size() < maxBatch; ++it) {
            if (std::holds_alternative<RunJob>(*it))
                break;
            batch.push_back(*it);
        }
    }
    QSqlQuery begin(db);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        noteFailure(begin.lastError());
        return false;
    }
    begin.finish();
    std::vector<Passage> written;
    std::vector<std::size_t> startedHours;
    QSqlError failure;
    for (const Item& item : batch) {
        if (const auto* passage = std::get_if<Passage>(&item)) {
            const auto added = recorder.add(passage->terminal, passage->input, passage->time);
            if (added == HourRows::Result::Failed)
                failure = recorder.lastRowError();
            if (added == HourRows::Result::StartedHour)
                startedHours.push_back(written.size());
            written.push_back(*passage);
        } else if (const auto* event = std::get_if<Event>(&item)) {
            if (!insertEventAt(db, event->terminal, event->eingang, event->grund, event->datum, event->location))
                failure = QSqlError(QString(), QStringLiteral("Ereignis nicht gespeichert"), QSqlError::StatementError);
        } else if (const auto* span = std::get_if<Span>(&item)) {
            if (!writeSpan(db, *span))
                failure = QSqlError(QString(), QStringLiteral("Zählzeit nicht gespeichert"), QSqlError::StatementError);
        }
        if (failure.isValid())
            break;
    }
    QSqlQuery commit(db);
    if (!failure.isValid() && !commit.exec(QStringLiteral("COMMIT")))
        failure = commit.lastError();
    if (failure.isValid()) {
        rollback(db);
        // The table may have been created inside the transaction rolled back.
        m_spanTableReady = false;
        noteFailure(failure);
        return false;
    }
    noteWritten();
    // Before the batch counts as written: whoever waits for it may read the count log next.
    for (const std::size_t i : startedHours)
        recorder.logPreviousHour(written[i].terminal, written[i].time);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(batch.size()));
        m_waitingPassages -= int(written.size());
        storeWaitingCount();
        if (m_queue.empty())
            m_written.notify_all();
    }
    if (!written.empty())
        QMetaObject::invokeMethod(
            this,
            [this, written = std::move(written)] {
                for (const Passage& passage : written)
                    handBack(passage);
            },
            Qt::QueuedConnection);
    return true;
}

// A database of an older version gets the table inside the transaction of its first span.
bool DatabaseWriter::writeSpan(QSqlDatabase& db, const Span& span)
{
    if (!m_spanTableReady && !createCountingSpanTable(db, spanLocation))
        return false;
    m_spanTableReady = true;
    return saveCountingSpan(db, span.terminal, span.from, span.to, spanLocation);
}

void DatabaseWriter::routePassages(QObject* receiver, const QString& terminal,
                                   std::function<void(const Passage&)> receive)
{
    for (auto& routes : m_routes) {
        routes.erase(
            std::remove_if(routes.begin(), routes.end(),
                           [receiver](const Route& route) { return !route.receiver || route.receiver == receiver; }),
            routes.end());
    }
    m_routes[terminal.toCaseFolded()].push_back({receiver, std::move(receive)});
}

void DatabaseWriter::handBack(const Passage& passage)
{
    Q_EMIT passageWritten(passage);
    const auto routes = m_routes.constFind(passage.terminal.toCaseFolded());
    if (routes == m_routes.cend())
        return;
    for (const Route& route : *routes) {
        if (route.receiver)
            route.receive(passage);
    }
}

// One line per outage, not one per attempt: a failure says so when it begins, a lock held by
// others only when it ends, since the passages then arrive after all.
void DatabaseWriter::noteFailure(const QSqlError& error)
{
    ++m_failedWrites;
    const int number = error.nativeErrorCode().toInt();
    const bool locked = number == SQLITE_BUSY || number == SQLITE_LOCKED;
    // A wait for a lock that turns into another failure is said then.
    if (m_outage && (locked || !m_outage->locked))
        return;
    if (!m_outage)
        m_outage = Outage{std::chrono::steady_clock::now(), locked};
    m_outage->locked = locked;
    if (!locked)
        logError(saveStatLocation, error.text(), number);
}

void DatabaseWriter::noteWritten()
{
    if (!m_outage)
        return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_outage->since).count();
    const QString text = m_outage->locked
                             ? QStringLiteral("Die Datenbank war %1 s lang gesperrt; %2 Durchgänge warteten darauf "
                                              "und werden jetzt gespeichert.")
                             : QStringLiteral("Das Schreiben in die Datenbank geht nach %1 s wieder; %2 Durchgänge "
                                              "warteten darauf und werden jetzt gespeichert.");
    writeErrorLog(text.arg(QLocale(QLocale::German).toString(seconds, 'f', 1)).arg(waitingPassages()));
    m_outage.reset();
}

DatabaseWriter* stationWriter()
{
    return theStationWriter.get();
}

DatabaseWriter& openStationWriter()
{
    theStationWriter = std::make_unique<DatabaseWriter>(databaseFile());
    return *theStationWriter;
}

int closeStationWriter()
{
    if (!theStationWriter)
        return 0;
    theStationWriter->stop();
    const int unwritten = theStationWriter->waitingPassages();
    theStationWriter.reset();
    return unwritten;
}
