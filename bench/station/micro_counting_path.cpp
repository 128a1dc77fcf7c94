// A micro benchmark: the counting classes built in this process, without the station around them,
// side by side with a plain program in the same process. What users run is measured by
// bench_counting; this one isolates the links and the writer.
//   (b) end to end, from the terminal's answer to the committed row, for the station's links and
//       for a plain program doing the same polling and upsert on its own thread;
//   (a) passages lost and the longest user-interface stall while another connection holds the
//       write lock for 20 s;
//   (c) the longest user-interface stall with 51 terminals whose connections are refused.
// 51 terminals at about 150 passages/s, on a database with 30 days of rows. Terminals are served
// by a thread of their own. Arguments: seconds per end-to-end run (default 10), lock seconds (20).
#include "bench/support/BenchSupport.h"
#include "bench/support/StationHistory.h"
#include "core/counting/CountingDay.h"
#include "core/counting/DatabaseWriter.h"
#include "core/counting/PassageDetector.h"
#include "core/counting/TerminalLink.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"
#include "core/support/DateValues.h"
#include "core/support/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int terminals = 51;
// Each phase (first beam, both beams, clear) lasts two polls, about 150 passages a second in all.
// Every gap between edges stays 100 ms away from the pairing's reset time, so the terminal's own
// pairing (the ground truth) and the station's agree on every count.
constexpr int phaseMs = 100;
constexpr int inputs = 4;

int inputIndex(const QString& name)
{
    static const QStringList names = {QStringLiteral("IN1"), QStringLiteral("OUT1"), QStringLiteral("IN2"),
                                      QStringLiteral("OUT2")};
    return int(names.indexOf(name));
}

using Clock = std::chrono::steady_clock;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

QString addressOf(int i)
{
    return QStringLiteral("127.0.3.%1").arg(i + 1);
}

// Terminals that walk passages through their input byte and note when they first answered the
// byte that completes each passage.
class BenchTerminals : public QObject {
public:
    bool listen()
    {
        for (int i = 0; i < terminals; ++i) {
            for (const quint16 port : {quint16(3004), quint16(3001)}) {
                auto* server = new QTcpServer(this);
                if (!server->listen(QHostAddress(addressOf(i)), port))
                    return false;
                if (port == 3004)
                    connect(server, &QTcpServer::newConnection, this, [this, server, i] { accept(server, i); });
            }
        }
        m_phase.resize(terminals, 0);
        m_completed.resize(terminals * inputs);
        m_truth.resize(terminals);
        auto* walk = new QTimer(this);
        connect(walk, &QTimer::timeout, this, [this] {
            for (auto& phase : m_phase)
                phase = (phase + 1) % 3;
        });
        walk->start(phaseMs);
        return true;
    }

    // When the completing answers of terminal i went out, oldest first.
    std::optional<Clock::time_point> takeCompleted(int i, int k)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        auto& queue = m_completed[i * inputs + k];
        if (queue.empty())
            return std::nullopt;
        const auto at = queue.front();
        queue.pop_front();
        return at;
    }
    void forgetCompleted()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& queue : m_completed)
            queue.clear();
    }
    qint64 generated() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_generated;
    }
    void setWalking(bool walking)
    {
        QMetaObject::invokeMethod(this, [this, walking] {
            if (!walking)
                std::fill(m_phase.begin(), m_phase.end(), 0);
            if (walking)
                findChild<QTimer*>()->start();
            else
                findChild<QTimer*>()->stop();
        });
    }

private:
    void accept(QTcpServer* server, int i)
    {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, i] {
                const QByteArray request = socket->readAll();
                const quint8 bits = m_phase[i] == 0 ? 0x01 : m_phase[i] == 1 ? 0x03 : 0x00;
                for (int n = int(request.count('T')); n > 0; --n)
                    socket->write(QByteArray(1, char(bits)));
                const auto at = Clock::now();
                for (const int k : m_truth[i].countedInputs(bits, steadyMs())) {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    m_completed[i * inputs + k].push_back(at);
                    ++m_generated;
                }
            });
        }
    }

    std::vector<int> m_phase;
    mutable std::mutex m_mutex;
    std::vector<std::deque<Clock::time_point>> m_completed;
    std::vector<PassageDetector> m_truth;
    qint64 m_generated = 0;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * values.size()))];
}

QString ms(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral(" ms");
}

// Longest gap between ticks of a 1 ms timer on this thread.
class StallWatch {
public:
    StallWatch()
    {
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last > 0)
                m_longestNs = std::max(m_longestNs, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_ticker.start(1);
    }
    double longestMs() const { return double(m_longestNs) / 1e6; }
    void reset()
    {
        m_longestNs = 0;
        m_last = 0;
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestNs = 0;
};

// A fresh program directory with 30 days of rows and the settings of 51 terminals (shipped
// defaults otherwise, sabotage watch on).
void prepareDirectory(const QString& dir, bool reachable)
{
    qputenv("TALLERO_HOME", dir.toUtf8());
    QFile ini(QDir(dir).filePath(QStringLiteral("einstellung.ini")));
    ini.open(QIODevice::WriteOnly);
    QTextStream out(&ini);
    out << "[Verbindung]\r\nAnzahl=" << terminals << "\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "Adresse" << i << "=" << (reachable ? addressOf(i) : QStringLiteral("127.0.4.%1").arg(i + 1)) << "\r\n";
    out << "[Namenszuweisungen]\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "IPName" << i << "=T" << i << "\r\n";
    ini.close();
    fillStationHistory(databaseFile(), terminals, 30, QDate::currentDate());
}

struct StationRun {
    std::vector<double> latencies;
    qint64 generated = 0;
    qint64 stored = 0;
    double longestStallMs = 0;
    bool drained = false;
};

qint64 storedToday(QSqlDatabase db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE Datum=?"));
    query.addBindValue(dayValue(QDate::currentDate()));
    return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
}

// The station's own links and writer against the terminals; with lockSeconds > 0 another
// connection holds the write lock for that long, starting two seconds in.
StationRun runStation(BenchTerminals& farm, int seconds, int lockSeconds)
{
    QTemporaryDir dir;
    prepareDirectory(dir.path(), true);
    StationRun run;
    OpenedDatabase station = openDatabase(databaseFile(), stationConnectionName, OpenMode::ReadWrite);
    createNewSabotageTable(station.db);
    const qint64 before = storedToday(station.db);
    {
        DatabaseWriter& writer = openStationWriter();
        StationSettings settings(settingsFile());
        std::vector<std::unique_ptr<TerminalLink>> links;
        for (int i = 0; i < terminals; ++i) {
            links.push_back(std::make_unique<TerminalLink>(i, settings));
            links.back()->start();
        }
        QObject::connect(
            &writer, &DatabaseWriter::passageWritten, &writer, [&](const DatabaseWriter::Passage& passage) {
                const int i = passage.terminal.mid(1).toInt();
                if (const auto at = farm.takeCompleted(i, inputIndex(passage.input)))
                    run.latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - *at).count());
            });
        waitFor(1500);
        farm.setWalking(true);
        const qint64 generatedBefore = farm.generated();
        // Only where asked: the ticker is work of its own on the thread measured.
        const auto stalls = lockSeconds > 0 ? std::make_unique<StallWatch>() : nullptr;
        std::thread holder;
        if (lockSeconds > 0) {
            holder = std::thread([lockSeconds] {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                const QString name = QStringLiteral("lockHolder");
                {
                    QSqlDatabase db = openDatabase(databaseFile(), name, OpenMode::ReadWrite).db;
                    QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
                    std::this_thread::sleep_for(std::chrono::seconds(lockSeconds));
                    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                }
                closeDatabase(name);
            });
        }
        waitFor(seconds * 1000);
        farm.setWalking(false);
        waitFor(500);
        if (holder.joinable())
            holder.join();
        run.drained = writer.waitUntilWritten(60000);
        waitFor(200);
        run.longestStallMs = stalls ? stalls->longestMs() : 0;
        run.generated = farm.generated() - generatedBefore;
        links.clear();
        closeStationWriter();
    }
    const qint64 after = storedToday(station.db);
    run.stored = after - before;
    station.db = QSqlDatabase();
    closeDatabase(stationConnectionName);
    farm.forgetCompleted();
    return run;
}

// A plain program: one socket per terminal polled on the same spread timers, and on the answer
// that completes a passage an upsert of the hour row committed at once, all on this thread.
std::vector<double> runPlain(BenchTerminals& farm, int seconds)
{
    QTemporaryDir dir;
    prepareDirectory(dir.path(), true);
    std::vector<double> latencies;
    OpenedDatabase opened = openDatabase(databaseFile(), QStringLiteral("plain"), OpenMode::ReadWrite);
    {
        QSqlQuery update(opened.db);
        update.prepare(QStringLiteral(
            "UPDATE tblstatistik SET Haeufigkeit=Haeufigkeit+1 WHERE IP=? AND Eingang=? AND Datum=? AND Stunde=?"));
        QSqlQuery insert(opened.db);
        insert.prepare(
            QStringLiteral("INSERT INTO tblstatistik(IP,Eingang,Datum,Stunde,Haeufigkeit) VALUES(?,?,?,?,1)"));
        QSqlQuery begin(opened.db);
        begin.prepare(QStringLiteral("BEGIN IMMEDIATE"));
        QSqlQuery commitQuery(opened.db);
        commitQuery.prepare(QStringLiteral("COMMIT"));
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        std::vector<std::unique_ptr<QTimer>> timers;
        std::vector<PassageDetector> detectors(terminals);
        const auto upsert = [&](int i, int k) {
            const QDateTime now = QDateTime::currentDateTime();
            const QVariantList key = {QStringLiteral("T%1").arg(i), QStringList{"IN1", "OUT1", "IN2", "OUT2"}.at(k),
                                      dayValue(now.date()), now.time().hour()};
            begin.exec();
            for (int v = 0; v < 4; ++v)
                update.bindValue(v, key[v]);
            update.exec();
            if (update.numRowsAffected() == 0) {
                for (int v = 0; v < 4; ++v)
                    insert.bindValue(v, key[v]);
                insert.exec();
            }
            commitQuery.exec();
            if (const auto at = farm.takeCompleted(i, k))
                latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - *at).count());
        };
        for (int i = 0; i < terminals; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket* socket = sockets.back().get();
            socket->connectToHost(addressOf(i), 3004);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket, i] {
                const QByteArray answer = socket->readAll();
                for (const int k : detectors[i].countedInputs(quint8(answer.at(0)), steadyMs()))
                    upsert(i, k);
            });
            timers.push_back(std::make_unique<QTimer>());
            QObject::connect(timers.back().get(), &QTimer::timeout, socket, [socket] { socket->write("AT"); });
            QTimer::singleShot(i * 50 / terminals, timers.back().get(),
                               [timer = timers.back().get()] { timer->start(TerminalLink::pollIntervalMs); });
        }
        waitFor(1500);
        farm.setWalking(true);
        waitFor(seconds * 1000);
        farm.setWalking(false);
        waitFor(500);
        sockets.clear();
        farm.forgetCompleted();
    }
    opened.db = QSqlDatabase();
    closeDatabase(QStringLiteral("plain"));
    return latencies;
}

// Refused connections on all 51 terminals for three refresh rounds.
double runRefused()
{
    QTemporaryDir dir;
    prepareDirectory(dir.path(), false);
    OpenedDatabase station = openDatabase(databaseFile(), stationConnectionName, OpenMode::ReadWrite);
    double longest = 0;
    {
        openStationWriter();
        StationSettings settings(settingsFile());
        std::vector<std::unique_ptr<TerminalLink>> links;
        for (int i = 0; i < terminals; ++i) {
            links.push_back(std::make_unique<TerminalLink>(i, settings));
            links.back()->start();
        }
        waitFor(1000);
        StallWatch stalls;
        waitFor(3 * TerminalLink::refreshIntervalMs);
        longest = stalls.longestMs();
        links.clear();
        closeStationWriter();
    }
    station.db = QSqlDatabase();
    closeDatabase(stationConnectionName);
    return longest;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    const int lockSeconds = argc > 2 ? QByteArray(argv[2]).toInt() : 20;
    QTextStream out(stdout);

    QThread terminalThread;
    BenchTerminals farm;
    farm.moveToThread(&terminalThread);
    terminalThread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        &farm, [&] { listening = farm.listen(); }, Qt::BlockingQueuedConnection);
    farm.setWalking(false);
    if (!listening) {
        out << "cannot listen on 127.0.3.1-51 (ports 3004/3001 taken?)\n";
        return 1;
    }

    const StationRun station = runStation(farm, seconds, 0);
    const std::vector<double> plain = runPlain(farm, seconds);
    const double stationP50 = percentile(station.latencies, 0.5);
    const double stationP99 = percentile(station.latencies, 0.99);
    const double plainP50 = percentile(plain, 0.5);
    const double plainP99 = percentile(plain, 0.99);
    out << "(b) terminal answer to committed row, " << terminals << " terminals, " << seconds << " s\n"
        << "    station: " << station.latencies.size() << " passages (" << station.generated << " generated, "
        << station.stored << " stored), p50 " << ms(stationP50) << ", p99 " << ms(stationP99) << "\n"
        << "    plain:   " << plain.size() << " passages, p50 " << ms(plainP50) << ", p99 " << ms(plainP99) << "\n"
        << "    station/plain p99: " << QString::number(plainP99 > 0 ? stationP99 / plainP99 : 0, 'f', 2)
        << " (goal p99 <= 5 ms and <= 2x plain)\n";
    out.flush();

    const StationRun locked = runStation(farm, lockSeconds + 4, lockSeconds);
    out << "(a) write lock held " << lockSeconds << " s by another connection: generated " << locked.generated << " ("
        << QString::number(double(locked.generated) / (lockSeconds + 4), 'f', 1) << "/s), stored " << locked.stored
        << ", lost " << (locked.generated - locked.stored) << "; longest user-interface stall "
        << ms(locked.longestStallMs) << "\n";
    out.flush();

    const double refused = runRefused();
    out << "(c) 51 terminals refusing: longest user-interface stall " << ms(refused) << " (goal <= 20 ms)\n";

    terminalThread.quit();
    terminalThread.wait();
    return 0;
}
