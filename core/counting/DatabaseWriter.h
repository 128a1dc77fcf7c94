#pragma once

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

// Writes the station's passages and events in the order they came, without ever making the thread
// that polls the terminals wait for the database. A passage is committed at once on the calling
// thread when nothing waits and the write lock is free (as fast as a program that writes itself);
// everything else goes to a thread and a connection of its own. What cannot be written at once
// (another program holds the write lock) waits in memory, each with its own time, and is written
// as soon as the lock is free; WAL checkpoints happen on that thread too.
// The number of waiting passages is kept in a small file of the program directory, so that a start
// after a kill can say how many were lost.
class DatabaseWriter : public QObject {
    Q_OBJECT

public:
    struct Passage {
        QString terminal;
        QString input;
        QDateTime time;
    };
    // Runs on the writer's thread with its connection; the result goes back to the caller.
    using Job = std::function<QVariant(QSqlDatabase&)>;

    // How long the writer's own attempt waits for the lock before it tries again; new passages are
    // counted in the file meanwhile.
    static constexpr int attemptTimeoutMs = 200;
    // How long closing waits for waiting passages to be written.
    static constexpr int closeTimeoutMs = 8000;

    explicit DatabaseWriter(const QString& path, QObject* parent = nullptr);
    ~DatabaseWriter() override;

    // Writes what waits, for at most closeTimeoutMs, and ends the writer's thread.
    void stop();

    // Passages left waiting by the previous run of the program (it was killed or could not write).
    int lostAtStart() const { return m_lostAtStart; }

    // Called on this object's thread, which is where a passage committed at once is written.
    void addPassage(const Passage& passage);
    void addEvent(const QString& terminal, const QString& eingang, const QString& grund, const QString& location);
    // The terminal has been counting from from to to (tblZaehlzeit); a later call with the same
    // from moves the span's end.
    void addCountingSpan(const QString& terminal, const QDateTime& from, const QDateTime& to);
    // Runs job after everything added before; done gets its result on context's thread, after the
    // passageWritten signals of everything written before it.
    void run(Job job, QObject* context, std::function<void(const QVariant&)> done);

    // From now on receive (on this object's thread) gets every committed passage of the terminal
    // named terminal, in any case, instead of what receiver was given before; until receiver is gone.
    // Each passage reaches only the receivers of its own terminal.
    void routePassages(QObject* receiver, const QString& terminal, std::function<void(const Passage&)> receive);

    // Changes whenever the database was written by other than the passages committed at once:
    // another program, or this writer's thread. Read on this object's thread; -1 when unknown.
    qint64 dataVersion();

    // Passages not yet written.
    int waitingPassages() const;
    // Attempts of the writer's thread that failed since the start (a lock, a full disk).
    qint64 failedWrites() const { return m_failedWrites; }
    // Blocks until everything added so far is written or the time is up; true when nothing waits.
    bool waitUntilWritten(int timeoutMs);

Q_SIGNALS:
    // A passage is committed (emitted on this object's thread).
    void passageWritten(const DatabaseWriter::Passage& passage);

private:
    struct Event {
        QString terminal;
        QString eingang;
        QString grund;
        QString datum;
        QString location;
    };
    struct Span {
        QString terminal;
        QDateTime from;
        QDateTime to;
    };
    struct Route {
        QPointer<QObject> receiver;
        std::function<void(const Passage&)> receive;
    };
    struct RunJob {
        Job job;
        QPointer<QObject> context;
        std::function<void(const QVariant&)> done;
    };
    using Item = std::variant<Passage, Event, Span, RunJob>;

    // The connection on this object's thread for passages written at once; no busy timeout, as
    // a held lock sends the passage to the writer's thread instead.
    struct ImmediateWriter;
    bool writeAtOnce(const Passage& passage);
    void requestCheckpoint();
    void writeLoop(const QString& path);
    void writeNext(QSqlDatabase& db, class HourlyRecorder& recorder);
    void checkpoint(QSqlDatabase& db);
    void handBack(const Passage& passage);
    // Writes the leading passages and events of the queue in one transaction; false when the
    // database could not be written (they stay queued).
    bool writeBatch(QSqlDatabase& db, class HourlyRecorder& recorder);
    bool writeSpan(QSqlDatabase& db, const Span& span);
    void runJob(QSqlDatabase& db);
    void noteFailure(const QSqlError& error);
    void noteWritten();
    void storeWaitingCount();
    int readLostCount();

    QFile m_journal;
    std::unique_ptr<ImmediateWriter> m_immediate;
    // Held by whoever writes: the writer's thread for each batch or job, the caller for a passage
    // written at once (which only tries it).
    std::mutex m_writeTurn;
    int m_lostAtStart = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::deque<Item> m_queue;
    int m_waitingPassages = 0;
    bool m_stopping = false;
    bool m_checkpointWanted = false;
    // Since when the writer's thread cannot write, and whether only a lock held by others stops it.
    struct Outage {
        std::chrono::steady_clock::time_point since;
        bool locked = false;
    };
    std::optional<Outage> m_outage;
    std::atomic<qint64> m_failedWrites{0};
    // tblZaehlzeit exists on the writer's connection (created with the first span written).
    bool m_spanTableReady = false;
    std::thread m_thread;
    // By case-folded terminal name; only used on this object's thread.
    QHash<QString, std::vector<Route>> m_routes;
};

Q_DECLARE_METATYPE(DatabaseWriter::Passage)

// The station's writer on tallero.mdb of the program directory: opened with the station's
// connection, closed (after writing what waits) before it.
DatabaseWriter* stationWriter();
DatabaseWriter& openStationWriter();
// The passages that could not be written within the closing time; they stay counted in the file
// for the next start's report.
int closeStationWriter();
