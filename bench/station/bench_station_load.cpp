// One station process with 51 terminal windows against 51 simulated terminals on
// 127.0.0.1-127.0.0.51: CPU use while idle polling, then passages at a given rate, and a check
// that the database holds exactly the generated passages; the longest time any terminal went
// without a poll while passages ran.
// With "sync" as third argument the terminals synchronise every minute: every third terminal's
// FTP server accepts and never greets, the others refuse; run for 130 s or more, that is two rounds.
#include "bench/support/BenchSupport.h"
#include "core/storage/Database.h"
#include "tools/terminal-sim/TerminalFarm.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// The station is a separate process that meets this one at two points: the farm's sockets and, at
// the end, the database file. main starts the farm, then the station, measures an idle stretch and
// a loaded one, lets the farm run dry and compares the stored sums with the farm's own counts for
// each input. PollGaps listens to the farm during the load. Exit code 1 means the set-up failed
// and 2 that a count differed.
constexpr int terminals = 51;

void writeSettings(const QString& dir, int ftpPort)
{
    QFile ini(QDir(dir).filePath(QStringLiteral("einstellung.ini")));
    ini.open(QIODevice::WriteOnly);
    QTextStream out(&ini);
    out << "[Verbindung]\r\nAnzahl=" << terminals << "\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "Adresse" << i << "=127.0.0." << (i + 1) << "\r\n";
    out << "[Namenszuweisungen]\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "IPName" << i << "=T" << i << "\r\n";
    // Everything else as shipped: the sabotage watch is on.
    if (ftpPort > 0)
        out << "[Synchronisation]\r\nIntervall=1\r\n[FTPZugang]\r\nPort=" << ftpPort << "\r\n";
}

// FTP servers that accept and never greet, on every third terminal's address.
std::vector<std::unique_ptr<QTcpServer>> muteFtpServers(int& port)
{
    std::vector<std::unique_ptr<QTcpServer>> servers;
    // Takes the indexes 0, 3, ... 48, which makes 17 servers. No handler is attached to them, so a
    // client that connects hears nothing.
    for (int i = 0; i < terminals; i += 3) {
        auto server = std::make_unique<QTcpServer>();
        // The first listen gets port 0 and the system picks a free one; the others must then take
        // that same port, because the settings hold a single FTP port for all terminals. If one
        // address has it in use, the empty result closes the servers already opened and main gives
        // up.
        if (!server->listen(TerminalFarm::addressAt(QHostAddress(QStringLiteral("127.0.0.1")), i),
                            static_cast<quint16>(port)))
            return {};
        port = server->serverPort();
        servers.push_back(std::move(server));
    }
    return servers;
}

// The longest time between two polls of any terminal while it is watched.
class PollGaps : public QObject {
public:
    // A stamp of 0 in m_last means not polled yet. The farm must outlive the constructor's
    // connections only as their sender; passing this as context ends them when PollGaps goes
    // first.
    explicit PollGaps(const TerminalFarm& farm) : m_last(terminals, 0), m_longest(terminals, 0)
    {
        m_clock.start();
        for (int i = 0; i < terminals; ++i) {
            connect(farm.terminal(i), &SimulatedTerminal::bytesReceived, this, [this, i] {
                const qint64 now = m_clock.elapsed();
                // A gap is recorded by the poll that ends it: polls at 100, 150 and 400 ms give 50
                // and 250, so 250 stays. The first poll has no predecessor and records nothing.
                if (m_watching && m_last[i] > 0)
                    m_longest[i] = std::max(m_longest[i], now - m_last[i]);
                // Updated even while not watching, so that switching on does not count from an
                // outdated poll.
                m_last[i] = now;
            });
        }
    }
    void watch(bool on) { m_watching = on; }
    qint64 longest(int* terminal) const
    {
        // The vector has one entry per terminal and is never empty, so the result can be
        // dereferenced. On a tie the lowest terminal number is reported.
        const auto found = std::max_element(m_longest.cbegin(), m_longest.cend());
        *terminal = int(found - m_longest.cbegin());
        return *found;
    }

private:
    QElapsedTimer m_clock;
    bool m_watching = false;
    std::vector<qint64> m_last;
    std::vector<qint64> m_longest;
};

// SUM over no rows still returns one row holding NULL, which converts to 0; -1 is left for a query
// that failed.
qint64 storedCount(QSqlDatabase& db, int terminal, const QString& input)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE IP=? AND Eingang=?"));
    query.addBindValue(QStringLiteral("T%1").arg(terminal));
    query.addBindValue(input);
    return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const double rate = argc > 1 ? QByteArray(argv[1]).toDouble() : 150.0;
    const int seconds = argc > 2 ? QByteArray(argv[2]).toInt() : 20;
    const bool synchronising = argc > 3 && QByteArray(argv[3]) == "sync";
    QTextStream out(stdout);
    int ftpPort = 0;
    const auto muteServers = synchronising ? muteFtpServers(ftpPort) : std::vector<std::unique_ptr<QTcpServer>>();
    if (synchronising && muteServers.empty()) {
        out << "cannot listen for FTP on the terminals' addresses\n";
        return 1;
    }

    QTemporaryDir dir;
    // Setting BENCH_KEEP to a non-empty value leaves the directory and its database in place for
    // inspection at the path printed next.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("BENCH_KEEP"));
    out << "program directory: " << dir.path() << "\n";
    writeSettings(dir.path(), ftpPort);
    TerminalFarm farm(terminals, QHostAddress(QStringLiteral("127.0.0.1")));
    // The farm listens before the station starts, so the station's first connection attempts
    // already find the terminals.
    if (!farm.listen()) {
        out << "cannot listen on 127.0.0.1-51 (ports 3004/3001 taken?)\n";
        return 1;
    }
    QProcess station;
    // Starts from the inherited environment, so the station keeps variables such as the library
    // path and gets just these two replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALLERO_HOME"), dir.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    station.setProcessEnvironment(environment);
    station.start(QStringLiteral(STATION_BIN), {});
    station.waitForStarted();
    waitFor(4000);
    int connected = 0;
    for (int i = 0; i < terminals; ++i)
        connected += farm.terminal(i)->inputConnected() ? 1 : 0;
    out << "terminals connected: " << connected << "/" << terminals << "\n";

    const double idleStart = cpuSeconds(station.processId());
    waitFor(10000);
    // CPU seconds over the ten seconds waited: 0.3 s used give 0.03, printed as 3.0 %.
    const double idleCpu = (cpuSeconds(station.processId()) - idleStart) / 10.0;
    out << "idle polling CPU: " << QString::number(idleCpu * 100, 'f', 1) << " % of one core\n";

    out << "farm capacity: " << QString::number(farm.capacity(), 'f', 0) << " passages/s; generating " << rate
        << "/s for " << seconds << " s\n";
    out.flush();
    farm.setSeed(7);
    PollGaps gaps(farm);
    gaps.watch(true);
    const double loadStart = cpuSeconds(station.processId());
    QElapsedTimer loadTimer;
    loadTimer.start();
    farm.start(rate);
    waitFor(seconds * 1000);
    farm.stop();
    gaps.watch(false);
    // Passages already begun may still be under way after stop, and they belong in the comparison,
    // so the farm has to finish them first.
    while (!farm.idle())
        waitFor(50);
    const double elapsed = loadTimer.elapsed() / 1000.0;
    // Gives the station a second to write its last passages before the database is read. The
    // elapsed time is taken earlier so that this pause does not lower the printed passage rate.
    waitFor(1000);
    const double loadCpu = (cpuSeconds(station.processId()) - loadStart) / elapsed;

    OpenedDatabase opened = openDatabase(QDir(dir.path()).filePath(QStringLiteral("tallero.mdb")),
                                         QStringLiteral("bench"), OpenMode::ReadOnly);
    const QStringList names = {QStringLiteral("IN1"), QStringLiteral("OUT1"), QStringLiteral("IN2"),
                               QStringLiteral("OUT2")};
    qint64 stored = 0;
    int mismatches = 0;
    for (int t = 0; t < terminals; ++t) {
        // k indexes both names and the farm's counts, so the order of names must match the farm's
        // input order.
        for (int k = 0; k < 4; ++k) {
            // A failed query becomes 0 and then shows as a mismatch wherever passages were
            // generated.
            const qint64 inDb = std::max<qint64>(0, storedCount(opened.db, t, names[k]));
            stored += inDb;
            // Compared for each of the 204 inputs, because a passage booked to the wrong input
            // would leave the total unchanged.
            if (inDb != farm.generatedCount(t, k)) {
                ++mismatches;
                if (mismatches <= 8)
                    out << "  T" << t << " " << names[k] << ": generated " << farm.generatedCount(t, k) << ", recorded "
                        << inDb << "\n";
            }
        }
    }
    out << "generated " << farm.generatedTotal() << " passages in " << QString::number(elapsed, 'f', 1) << " s ("
        << QString::number(farm.generatedTotal() / elapsed, 'f', 1) << "/s); recorded " << stored
        << "; inputs with a different count: " << mismatches << "\n";
    int worst = 0;
    const qint64 longestGap = gaps.longest(&worst);
    out << "longest time without a poll: " << longestGap << " ms (T" << worst << ")\n";
    out << "station CPU under load: " << QString::number(loadCpu * 100, 'f', 1) << " % of one core\n";
    opened.db = QSqlDatabase();
    closeDatabase(QStringLiteral("bench"));
    // The counts have been read by now, so the station can be ended abruptly; waiting for it keeps
    // the directory from being removed under a running process.
    station.kill();
    station.waitForFinished();
    return mismatches == 0 ? 0 : 2;
}
