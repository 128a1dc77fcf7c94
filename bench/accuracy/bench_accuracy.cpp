// Counting accuracy through the real station: one `tallero` process, headless, polls 51
// simulated terminals on 127.0.30.1-51 over TCP; each terminal is a door with people from a
// traffic scenario. The same people walk twice, once for each counting method of the station
// (Zaehlverfahren=Flanken, then Folge); the counts in the database are set against the ground
// truth, beside what both methods count on the same traffic in simulated time.
//   bench_accuracy [minutes of arrivals, default 5] [csv file, default bench_accuracy.csv]
#include "bench/accuracy/AccuracyTable.h"
#include "bench/support/BenchSupport.h"
#include "core/storage/Database.h"
#include "tools/terminal-sim/PollReplay.h"
#include "tools/terminal-sim/TerminalFarm.h"
#include "tools/terminal-sim/TrafficRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>

namespace {

// Must equal the sum of the terminals in plans(): doors() numbers them on from 0, and the farm,
// the settings file and the wait for connections all use this number. A changed plan row needs a
// change here or in another row.
constexpr int terminals = 51;
const char* const firstAddress = "127.0.30.1";

// One scenario of the table. Its doors share the traffic parameters but not the seed, and their
// counts are summed into one row: {shop, 30, 2, 2} makes four doors on two terminals.
struct Plan {
    QString preset;
    double peoplePerMinute;
    int terminals;
    // 1 or 2, as runStation() knows the input names of two pairs per terminal.
    int doorsPerTerminal = 1;
    // Parameters other than the preset's, as terminal-sim --traffic takes them.
    QString traffic;
};

// Shop traffic from 1 to 60 people per minute, each behaviour alone at 20, shop traffic on
// terminals that serve two doors, and people walking alone and shop traffic at other walking
// speeds, body depths and beam distances than the defaults: 51 terminals in all.
std::vector<Plan> plans()
{
    const QString alone = QStringLiteral("alone");
    const QString shop = QStringLiteral("shop");
    return {{QStringLiteral("separated"), 6, 2, 1, QString()},
            {shop, 1, 3, 1, QString()},
            {shop, 5, 3, 1, QString()},
            {shop, 10, 3, 1, QString()},
            {shop, 20, 3, 1, QString()},
            {shop, 30, 3, 1, QString()},
            {shop, 45, 2, 1, QString()},
            {shop, 60, 2, 1, QString()},
            {alone, 20, 3, 1, QString()},
            {QStringLiteral("close-behind"), 20, 2, 1, QString()},
            {QStringLiteral("two-abreast"), 20, 2, 1, QString()},
            {QStringLiteral("stopping"), 20, 2, 1, QString()},
            {QStringLiteral("turn-back"), 20, 2, 1, QString()},
            {QStringLiteral("child"), 20, 2, 1, QString()},
            {QStringLiteral("groups"), 20, 2, 1, QString()},
            {shop, 30, 2, 2, QString()},
            {alone, 20, 2, 1, QStringLiteral("speed=0.9")},
            {alone, 20, 2, 1, QStringLiteral("speed=1.7")},
            {alone, 20, 2, 1, QStringLiteral("adult-min=0.3,adult-max=0.45")},
            {alone, 20, 1, 1, QStringLiteral("beams=0.2")},
            {shop, 20, 2, 1, QStringLiteral("speed=0.9")},
            {shop, 20, 2, 1, QStringLiteral("beams=0.2")},
            {shop, 20, 2, 1, QStringLiteral("beams=0.08")}};
}

// Names the scenario in the table and is also the key under which main() sums, so two plans must
// not share a label. The second door sets the two shop plans at 30 apart: "shop 30/min" and "shop
// 30/min, 2 doors/terminal".
QString label(const Plan& plan)
{
    QString text = QStringLiteral("%1 %2/min").arg(plan.preset).arg(plan.peoplePerMinute);
    if (!plan.traffic.isEmpty())
        text += QStringLiteral(", ") + plan.traffic;
    return plan.doorsPerTerminal == 2 ? text + QStringLiteral(", 2 doors/terminal") : text;
}

// A single door with all that is needed to generate its people again. Its place in the vector of
// doors() is also its place in DoorCounts.
struct Door {
    QString scenario;
    int terminal;
    int pair;
    TrafficScenario traffic;
    quint32 seed;
};

// Spreads the plans over consecutive terminals, so the order of plans() decides which address
// serves which scenario.
std::vector<Door> doors(double minutes)
{
    std::vector<Door> result;
    int terminal = 0;
    for (const Plan& plan : plans()) {
        TrafficScenario scenario = TrafficScenario::preset(plan.preset, plan.peoplePerMinute);
        scenario.minutes = minutes;
        scenario.apply(plan.traffic);
        for (int t = 0; t < plan.terminals; ++t, ++terminal) {
            // Two seeds are set aside per terminal, so no two doors share one: the first terminal
            // with two doors is number 36 and gets 1072 and 1073, terminal 37 gets 1074 and 1075.
            for (int pair = 0; pair < plan.doorsPerTerminal; ++pair)
                result.push_back({label(plan), terminal, pair, scenario, quint32(1000 + terminal * 2 + pair)});
        }
    }
    return result;
}

// Checks the condition about every 100 ms. It is asked once more at the end, so one that comes
// true during the last wait still counts as success.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        waitFor(100);
    return done();
}

// Writes the settings the station reads at its start: one address and one name per terminal, and
// the counting method of this run. The names T0 to T50 are what storedCount() later looks for in
// the database.
bool writeSettings(const QString& dir, const QString& method)
{
    QFile ini(QDir(dir).filePath(QStringLiteral("einstellung.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    // Declared after the file, so it is destroyed first and flushes its text while the file is
    // still open.
    QTextStream out(&ini);
    out << "[Verbindung]\r\nAnzahl=" << terminals << "\r\nZaehlverfahren=" << method << "\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "Adresse" << i << "=" << TerminalFarm::addressAt(QHostAddress(QLatin1String(firstAddress)), i).toString()
            << "\r\n";
    out << "[Namenszuweisungen]\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "IPName" << i << "=T" << i << "\r\n";
    out << "[Sabotage]\r\nisOn=False\r\n";
    return true;
}

// Sums one input of one terminal over all rows. SUM without a matching row gives NULL, which
// becomes 0, so a door nobody passed needs no special case; a failed query gives 0 too.
int storedCount(QSqlDatabase& db, int terminal, const QString& input)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE IP=? AND Eingang=?"));
    query.addBindValue(QStringLiteral("T%1").arg(terminal));
    query.addBindValue(input);
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}

// What one station run counted at a door: IN and OUT.
using DoorCounts = std::vector<PollReplay::Counts>;

// The doors' people walk while the station counts with the given method (Flanken or Folge);
// no value when the station did not connect or the traffic did not finish.
std::optional<DoorCounts> runStation(const std::vector<Door>& doors, const QString& method, double minutes,
                                     QTextStream& out)
{
    // Each run has a program directory of its own, so the second method starts without the first
    // one's database. With BENCH_KEEP set the directory stays, with settings, ground truth and
    // database, for a look afterwards.
    QTemporaryDir dir;
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("BENCH_KEEP"));
    out << "Zaehlverfahren=" << method << ", program directory: " << dir.path() << Qt::endl;
    if (!writeSettings(dir.path(), method))
        return std::nullopt;
    // The terminals listen before the station starts, so its first attempts to connect already
    // find them.
    TerminalFarm farm(terminals, QHostAddress(QLatin1String(firstAddress)));
    if (!farm.listen()) {
        out << "cannot listen on " << firstAddress << " and the 50 addresses after it" << Qt::endl;
        return std::nullopt;
    }
    TrafficRun run(farm);
    for (const Door& door : doors)
        run.addDoor(door.terminal, door.pair, door.traffic, door.seed);
    run.writeGroundTruth(QDir(dir.path()).filePath(QStringLiteral("ground-truth.csv")));

    QProcess station;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALLERO_HOME"), dir.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    station.setProcessEnvironment(environment);
    station.start(QStringLiteral(STATION_BIN), {});
    // Nobody may walk before the last terminal is connected: people at a door that is not polled
    // yet would be in the truth but could not be counted.
    const auto allConnected = [&farm] {
        for (int i = 0; i < terminals; ++i) {
            if (!farm.terminal(i)->inputConnected())
                return false;
        }
        return true;
    };
    if (!station.waitForStarted() || !waitUntil(allConnected, 30000)) {
        out << "the station did not connect to every terminal" << Qt::endl;
        station.kill();
        return std::nullopt;
    }
    out << "51 terminals connected; people arrive for " << minutes << " min" << Qt::endl;
    run.startAll(2000);
    QElapsedTimer clock;
    clock.start();
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, &progress,
                     [&] { out << "  " << clock.elapsed() / 1000 << " s" << Qt::endl; });
    progress.start(60000);
    // Allows two minutes beyond the arrivals for the last people to finish: 5 minutes give 300000
    // + 120000 ms, so seven minutes in all.
    const bool finished = waitUntil([&run] { return run.isFinished(); }, int(minutes * 60000) + 120000);
    progress.stop();
    // The last pairing windows run out before the counts are read.
    waitFor(1500);

    // One entry per door, in the order of the doors, because main() matches the two by index.
    DoorCounts counts;
    {
        // Opened read-only, as the station is still running on this database. The surrounding
        // block ends the handle's life before closeDatabase() is called, since Qt wants no handle
        // left when a connection is removed; the next run uses the same connection name.
        OpenedDatabase opened = openDatabase(QDir(dir.path()).filePath(QStringLiteral("tallero.mdb")),
                                             QStringLiteral("bench"), OpenMode::ReadOnly);
        // Indexed by the door's pair, then by direction: pair 1 reads IN2 and OUT2.
        const QString names[2][2] = {{QStringLiteral("IN1"), QStringLiteral("OUT1")},
                                     {QStringLiteral("IN2"), QStringLiteral("OUT2")}};
        for (const Door& door : doors)
            counts.push_back({storedCount(opened.db, door.terminal, names[door.pair][0]),
                              storedCount(opened.db, door.terminal, names[door.pair][1])});
    }
    closeDatabase(QStringLiteral("bench"));
    // The counts have been read by now, so the station needs no orderly end.
    station.kill();
    station.waitForFinished();
    // Asked only here, so that a run out of time also closes the database and ends the station.
    if (!finished) {
        out << "traffic did not finish in time" << Qt::endl;
        return std::nullopt;
    }
    return counts;
}

// Counts the door's people in simulated time with one method; apart from phase and method,
// PollReplay keeps its defaults.
PollReplay::Counts replayed(const Door& door, const DoorTraffic& traffic, PassageDetector::Method method)
{
    PollReplay replay;
    // Shifts the polls from door to door, so that they do not all fall at the same moments:
    // terminal 36 starts at 252 % 50 = 2 ms for its first pair and at 275 % 50 = 25 ms for its
    // second.
    replay.phaseMs = (door.terminal * 7 + door.pair * 23) % 50;
    replay.pairing.method = method;
    return replay.count(traffic);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const double minutes = argc > 1 ? QByteArray(argv[1]).toDouble() : 5.0;
    const QString csvFile = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("bench_accuracy.csv");
    QTextStream out(stdout);

    const std::vector<Door> all = doors(minutes);
    const auto edges = runStation(all, QStringLiteral("Flanken"), minutes, out);
    // The second run is skipped when the first gave nothing, as the table needs both.
    const auto sequence = edges ? runStation(all, QStringLiteral("Folge"), minutes, out) : std::nullopt;
    if (!edges || !sequence)
        return 2;

    // Scenario, then variant. The inner map sorts by name, which is why the variant names begin
    // with 1 to 4: station before simulation, edges before sequence.
    std::map<QString, std::map<QString, AccuracyTable::Row>> byScenario;
    for (size_t i = 0; i < all.size(); ++i) {
        const Door& door = all[i];
        // Made from the same scenario and seed that runStation() gave to TrafficRun, so truth and
        // simulated counts belong to the people the station saw.
        const DoorTraffic traffic = DoorTraffic::generate(door.traffic, door.seed);
        const GroundTruth& truth = traffic.truth();
        // Adds one door to its scenario's row. The truth is added for each variant anew, so every
        // row carries its own full totals.
        const auto addTo = [&](const QString& variant, const PollReplay::Counts& counted) {
            AccuracyTable::Row& row = byScenario[door.scenario][variant];
            row.scenario = door.scenario;
            row.variant = variant;
            row.people += int(truth.entries().size());
            row.trueIn += truth.crossedIn();
            row.trueOut += truth.crossedOut();
            row.countedIn += counted.in;
            row.countedOut += counted.out;
        };
        addTo(QStringLiteral("1 station, edges"), (*edges)[i]);
        addTo(QStringLiteral("2 station, sequence"), (*sequence)[i]);
        addTo(QStringLiteral("3 simulated, edges"), replayed(door, traffic, PassageDetector::Method::Edges));
        addTo(QStringLiteral("4 simulated, sequence"), replayed(door, traffic, PassageDetector::Method::Sequence));
    }

    AccuracyTable table;
    // Goes through the plans again because the map is sorted by label, while the table should
    // follow the order of plans().
    for (const Plan& plan : plans()) {
        for (const auto& [variant, row] : byScenario[label(plan)])
            table.add(row);
        byScenario.erase(label(plan));
    }
    out << table.text() << Qt::endl << table.markdown();
    if (!table.writeCsv(csvFile))
        out << "cannot write " << csvFile << Qt::endl;
    return 0;
}
