// 100 simulated stores of 51 terminals (4 inputs each) count into their own tallero.mdb while
// each store's upload sends to one local PostgreSQL server: sustained passages per second with
// none lost, upload lag (last local commit of a key to its central write) p50/p99, the server's
// CPU; then the evaluation queries on a central table of many rows.
#include "core/central/CentralUpload.h"
#include "core/settings/IniDocument.h"
#include "core/storage/Database.h"
#include "core/storage/HourRows.h"
#include "tests/support/PostgresTestServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Three digits in the store names hold indexes 0 to 999; 100 stores become F000 to F099.
constexpr int storeCount = 100;
// The fill statement in runQueries spells this count and the next one out as generate_series(0,
// 50) and generate_series(0, 3), so a change here needs the same change there.
constexpr int terminals = 51;
constexpr int inputs = 4;
const QString password = QStringLiteral("bench-pw-1");

QTextStream out(stdout);

// Members are destroyed in reverse order, so the upload, the rows and the database handle are gone
// before the temporary directory deletes the files they work on.
struct Store {
    QTemporaryDir dir;
    QString connection;
    QSqlDatabase db;
    std::unique_ptr<HourRows> rows;
    std::unique_ptr<CentralUpload> upload;
    qint64 written = 0;               // committed in tallero.mdb
    qint64 notWritten = 0;            // a local write that failed (the file busy beyond its timeout)
    // The key has the form T7|IN2, the same text the central query in runUpload builds from
    // terminal and eingang, so the two sides can be matched. Each commit overwrites the previous
    // time, which leaves only the last one.
    QHash<QString, qint64> lastWrite; // key -> ms since epoch of its last commit
};

// Gives one store its own directory, settings, database connection and running upload. The
// settings must be on disk before the CentralUpload is made, since it is handed only the paths of
// the two files.
void prepare(Store& store, int index, int port)
{
    // Index 7 becomes F007. runUpload builds the same name again to read the store's rows back, so
    // both places must use the same format.
    const QString name = QStringLiteral("F%1").arg(index, 3, 10, QLatin1Char('0'));
    IniDocument ini;
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("Aktiv"), QStringLiteral("1")},        {QStringLiteral("Server"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("Port"), QString::number(port)},       {QStringLiteral("Datenbank"), QStringLiteral("kette")},
        {QStringLiteral("Benutzer"), QStringLiteral("kette")}, {QStringLiteral("Passwort"), password},
        {QStringLiteral("SSL"), QStringLiteral("disable")},    {QStringLiteral("Filiale"), name}};
    for (const auto& [key, value] : values)
        ini.setValue(QStringLiteral("Zentrale"), key, value);
    ini.write(store.dir.filePath(QStringLiteral("einstellung.ini")));
    store.connection = QStringLiteral("store-") + name;
    store.db =
        openDatabase(store.dir.filePath(QStringLiteral("tallero.mdb")), store.connection, OpenMode::ReadWrite).db;
    store.rows = std::make_unique<HourRows>(store.db, QStringLiteral(" bench "));
    store.upload = std::make_unique<CentralUpload>(store.dir.filePath(QStringLiteral("einstellung.ini")),
                                                   store.dir.filePath(QStringLiteral("tallero.mdb")));
    store.upload->start();
}

// Counts one passage at a random terminal and input in a transaction of its own. The caller passes
// the same day and hour for the whole run, so a store touches at most 51 x 4 = 204 keys, and
// repeated passages raise existing counts.
void countOne(Store& store, const QDate& day, int hour)
{
    const int terminal = int(QRandomGenerator::global()->bounded(terminals));
    const int input = int(QRandomGenerator::global()->bounded(inputs));
    const HourKey key{QStringLiteral("T%1").arg(terminal), QStringLiteral("IN%1").arg(input), day, hour};
    // The first step that fails skips those after it, and the rollback then runs whichever step it
    // was. The passage goes to notWritten alone, so it cannot show up later as lost on the way to
    // the server.
    if (!beginImmediate(store.db, QString()) || store.rows->add(key, 1) == HourRows::Result::Failed ||
        !commit(store.db, QString())) {
        rollback(store.db);
        ++store.notWritten;
        return;
    }
    // Raised only after the commit, because the loss is worked out as this number minus the
    // central sum.
    ++store.written;
    // As the counting station does after each passage.
    store.upload->nudge();
    // Taken after the commit with millisecond resolution; runUpload subtracts it from the server's
    // geaendert of the same key.
    store.lastWrite.insert(key.ip + QLatin1Char('|') + key.eingang, QDateTime::currentMSecsSinceEpoch());
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

bool allUpToDate(const std::vector<std::unique_ptr<Store>>& stores)
{
    return std::all_of(stores.begin(), stores.end(), [](const auto& store) {
        return store->upload->status().state == CentralStatus::State::UpToDate;
    });
}

// Every store's outbox in tallero.mdb is empty: what was committed is on the server. The status
// alone does not tell it at once, since it is reported only when it changes.
bool allDrained(const std::vector<std::unique_ptr<Store>>& stores)
{
    // The reported states are asked first, so the databases are queried only once every store
    // claims to be up to date. A count that cannot be read makes the store count as not drained,
    // and the wait goes on.
    return allUpToDate(stores) && std::all_of(stores.begin(), stores.end(), [](const auto& store) {
               QSqlQuery query(store->db);
               return query.exec(QStringLiteral("SELECT COUNT(*) FROM tblZentraleStunden")) && query.next() &&
                      query.value(0).toLongLong() == 0;
           });
}

// Runs this thread's event loop until the condition holds or the time is over. It does not tell
// which of the two ended it, so a caller that needs to know must test the condition again, as
// runUpload does for its first line of output.
void waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Runs in four stages: connect all stores, apply the load at the given rate, wait for the outboxes
// to empty, then compare each store's local count with its rows on the server. The central sums
// are right only if the server holds no older rows for this day and hour, which the newly started
// server in main provides.
void runUpload(PostgresTestServer& server, int seconds, int rate)
{
    std::vector<std::unique_ptr<Store>> stores;
    for (int i = 0; i < storeCount; ++i) {
        stores.push_back(std::make_unique<Store>());
        prepare(*stores.back(), i, server.port());
    }
    waitUntil([&] { return allUpToDate(stores); }, 120000);
    out << "stores connected and up to date: " << (allUpToDate(stores) ? "yes" : "no") << Qt::endl;

    // Day and hour are fixed once for the whole run. A load that crosses a full hour still lands
    // in the one hour that the central query asks for.
    const QDate day = QDate::currentDate();
    const int hour = QTime::currentTime().hour();
    const double cpuBefore = server.cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    qint64 due = 0;
    qint64 written = 0;
    qint64 maxPending = 0;
    qint64 nextSample = 1000;
    int next = 0;
    while (wall.elapsed() < seconds * 1000LL) {
        // The target follows from the total time elapsed, not from the last pass, so time spent in
        // slow writes is caught up: at a rate of 2000, 1500 ms give 3000 due passages however many
        // passes it took.
        due = wall.elapsed() * rate / 1000;
        for (; written < due; ++written) {
            countOne(*stores[next], day, hour);
            // Stores take turns, so at a rate of 2000 each of the 100 gets about 20 passages a
            // second.
            next = (next + 1) % storeCount;
        }
        // Queued events get a turn between the bursts of writes; without this the event loop would
        // stand still for the whole load.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (wall.elapsed() >= nextSample) {
            qint64 pending = 0;
            // A negative pending counts as 0, so that it cannot lower the backlog of the other
            // stores in the sum.
            for (const auto& store : stores)
                pending += std::max<qint64>(0, store->upload->status().pending);
            maxPending = std::max(maxPending, pending);
            nextSample += 1000;
        }
    }
    const double loadSeconds = wall.elapsed() / 1000.0;
    // Read before the drain starts, so the figure covers the load alone and fits loadSeconds, by
    // which it is divided below.
    const double cpuLoad = server.cpuSeconds() - cpuBefore;
    // After five minutes the comparison goes ahead anyway, and whatever has not arrived by then
    // appears as lost.
    waitUntil([&] { return allDrained(stores); }, 300000);
    const double drainSeconds = wall.elapsed() / 1000.0 - loadSeconds;

    QSqlDatabase central = server.connect(QStringLiteral("kette"));
    qint64 lost = 0;
    std::vector<double> lags;
    for (int i = 0; i < storeCount; ++i) {
        Store& store = *stores[i];
        QSqlQuery query(central);
        // geaendert is turned into milliseconds since the epoch, the unit of lastWrite, so that
        // the difference of the two is the lag in milliseconds.
        query.prepare(QStringLiteral("SELECT terminal || '|' || eingang, anzahl, "
                                     "(extract(epoch FROM geaendert) * 1000)::bigint FROM zaehlwerte WHERE "
                                     "filiale = ? AND datum = ? AND stunde = ?"));
        query.addBindValue(QStringLiteral("F%1").arg(i, 3, 10, QLatin1Char('0')));
        query.addBindValue(day);
        query.addBindValue(hour);
        query.exec();
        qint64 centralSum = 0;
        while (query.next()) {
            centralSum += query.value(1).toLongLong();
            const auto writtenAt = store.lastWrite.find(query.value(0).toString());
            // Only keys whose local commit time is known give a lag; the sum above takes in every
            // row.
            if (writtenAt != store.lastWrite.end())
                lags.push_back(double(query.value(2).toLongLong() - *writtenAt));
        }
        // Positive when passages are missing on the server; a store with more on the server than
        // it committed would make it negative.
        lost += store.written - centralSum;
    }
    out << QStringLiteral("load: %1 passages in %2 s = %3 passages/s over %4 stores x %5 terminals x %6 inputs")
               .arg(written)
               .arg(loadSeconds, 0, 'f', 1)
               .arg(written / loadSeconds, 0, 'f', 0)
               .arg(storeCount)
               .arg(terminals)
               .arg(inputs)
        << Qt::endl;
    qint64 notWritten = 0;
    for (const auto& store : stores)
        notWritten += store->notWritten;
    out << QStringLiteral("local writes that failed (not counted as passages): %1").arg(notWritten) << Qt::endl;
    out << QStringLiteral("lost (local passages minus central sum): %1; drained %2 s after the load")
               .arg(lost)
               .arg(drainSeconds, 0, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("upload lag of each key's last change (%1 keys): p50 %2 ms, p99 %3 ms, max %4 ms")
               .arg(lags.size())
               .arg(percentile(lags, 0.5), 0, 'f', 0)
               .arg(percentile(lags, 0.99), 0, 'f', 0)
               .arg(percentile(lags, 1.0), 0, 'f', 0)
        << Qt::endl;
    out << QStringLiteral("largest outbox backlog of all stores together during the load: %1 keys").arg(maxPending)
        << Qt::endl;
    out << QStringLiteral("server CPU during the load: %1 s in %2 s = %3 % of one core")
               .arg(cpuLoad, 0, 'f', 1)
               .arg(loadSeconds, 0, 'f', 1)
               .arg(100.0 * cpuLoad / loadSeconds, 0, 'f', 0)
        << Qt::endl;
    // Everything that uses the connection is let go before it is closed by name: first the upload,
    // then the rows, then the handle, which is replaced by an empty one. Qt wants no QSqlDatabase
    // left over when a named connection is removed.
    for (auto& store : stores) {
        store->upload.reset();
        store->rows.reset();
        store->db = QSqlDatabase();
        closeDatabase(store->connection);
    }
}

// Times a statement including the fetching of all its rows, whose number comes back through rows.
// Forward-only mode spares Qt from caching the result. A failed statement is reported and leaves
// rows at 0, since next() then returns false at once.
double timed(QSqlDatabase& db, const QString& statement, qint64& rows)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(statement))
        out << "query failed: " << query.lastError().text() << Qt::endl;
    rows = 0;
    while (query.next())
        ++rows;
    return timer.elapsed() / 1000.0;
}

// Synthetic hours of a year for as many stores as give the row count, then the queries an
// evaluation of all stores runs.
void runQueries(PostgresTestServer& server, qint64 rowCount)
{
    QSqlDatabase db = server.connect(QStringLiteral("kette"));
    // The rows left by runUpload would otherwise mix with the synthetic ones.
    QSqlQuery(db).exec(QStringLiteral("TRUNCATE zaehlwerte"));
    // 51 x 4 x 365 x 24 = 1,787,040 rows, which is also the default row count in main, so a run
    // without arguments fills exactly one store.
    const qint64 perStoreYear = qint64(terminals) * inputs * 365 * 24;
    // Rounds down to whole stores but never below one: 5,000,000 rows asked for give 2 stores and
    // 3,574,080 rows.
    const int stores = int(std::max<qint64>(1, rowCount / perStoreYear));
    QElapsedTimer timer;
    timer.start();
    QSqlQuery months(db);
    // Calls zaehlwerte_monat for the first day of each of the twelve months, before any row of
    // that year is inserted.
    months.exec(QStringLiteral("SELECT zaehlwerte_monat(d::date) FROM generate_series(date '2025-01-01', "
                               "date '2025-12-01', interval '1 month') d"));
    for (int s = 0; s < stores; ++s) {
        QSqlQuery fill(db);
        // One statement makes a store's whole year on the server: days 0 to 364 run from 1 January
        // to 31 December 2025, and the counts lie between 0 and 39. The store name is the only
        // value bound.
        fill.prepare(
            QStringLiteral("INSERT INTO zaehlwerte (filiale, terminal, eingang, datum, stunde, anzahl) "
                           "SELECT ?, 'T' || t, 'IN' || i, date '2025-01-01' + d, h, (t + i + d + h) % 40 "
                           "FROM generate_series(0, 50) t, generate_series(0, 3) i, generate_series(0, 364) d, "
                           "generate_series(0, 23) h"));
        fill.addBindValue(QStringLiteral("F%1").arg(s, 3, 10, QLatin1Char('0')));
        if (!fill.exec())
            out << "fill failed: " << fill.lastError().text() << Qt::endl;
    }
    // Gives the planner statistics of the new rows before the queries are timed. Its time is part
    // of the fill time printed next.
    QSqlQuery(db).exec(QStringLiteral("VACUUM ANALYZE zaehlwerte"));
    out << QStringLiteral("central table: %1 stores x a year = %2 rows, filled in %3 s")
               .arg(stores)
               .arg(qint64(stores) * perStoreYear)
               .arg(timer.elapsed() / 1000.0, 0, 'f', 0)
        << Qt::endl;
    const QList<std::pair<QString, QString>> queries = {
        {QStringLiteral("whole year, all stores summed, by month"),
         QStringLiteral("SELECT date_trunc('month', datum), sum(anzahl) FROM stundenwerte WHERE datum BETWEEN "
                        "'2025-01-01' AND '2025-12-31' GROUP BY 1 ORDER BY 1")},
        {QStringLiteral("whole year, stores side by side, by month"),
         QStringLiteral("SELECT filiale, date_trunc('month', datum), sum(anzahl) FROM stundenwerte WHERE datum "
                        "BETWEEN '2025-01-01' AND '2025-12-31' GROUP BY 1, 2 ORDER BY 1, 2")},
        {QStringLiteral("one store, one input, a year by day"),
         QStringLiteral("SELECT datum, sum(anzahl) FROM stundenwerte WHERE filiale = 'F000' AND eingang = 'IN1' AND "
                        "datum BETWEEN '2025-01-01' AND '2025-12-31' GROUP BY 1 ORDER BY 1")},
        {QStringLiteral("all stores, one week by hour"),
         QStringLiteral("SELECT filiale, stunde, sum(anzahl) FROM stundenwerte WHERE datum BETWEEN '2025-06-02' AND "
                        "'2025-06-08' GROUP BY 1, 2 ORDER BY 1, 2")},
    };
    for (const auto& [caption, statement] : queries) {
        qint64 rows = 0;
        // The same statement runs twice in a row, so the second time shows the gain from what the
        // first one left in the caches.
        const double cold = timed(db, statement, rows);
        const double warm = timed(db, statement, rows);
        out << QStringLiteral("%1: %2 result rows, first %3 s, again %4 s")
                   .arg(caption)
                   .arg(rows)
                   .arg(cold, 0, 'f', 2)
                   .arg(warm, 0, 'f', 2)
            << Qt::endl;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Arguments are the seconds of load, the passages per second and the central row count. A 0
    // for the first or the third skips that part, and so does text that is not a number, which
    // toInt and toLongLong turn into 0.
    const int seconds = args.size() > 1 ? args[1].toInt() : 60;
    const int rate = args.size() > 2 ? args[2].toInt() : 2000;
    const qint64 centralRows = args.size() > 3 ? args[3].toLongLong() : 1787040;
    QTemporaryDir home;
    qputenv("TALLERO_HOME", home.path().toUtf8());
    PostgresTestServer server;
    if (!server.start() || !server.createUserAndDatabase(QStringLiteral("kette"), password, QStringLiteral("kette"))) {
        out << "no server: " << server.error() << Qt::endl;
        return 1;
    }
    if (seconds > 0)
        runUpload(server, seconds, rate);
    if (centralRows > 0)
        runQueries(server, centralRows);
    return 0;
}
