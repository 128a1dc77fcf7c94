// Counting accuracy through the real station: one `tallero` process, headless, polls 51
// simulated terminals on 127.0.30.1-51 over TCP; each terminal is a door with people from a
// traffic scenario. The counts in the database are set against the ground truth, beside what
// the station's pairing rule and its refinements count on the same traffic in simulated time.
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

#include <map>

namespace {

// The terminal counts in plans() must add up to this number: 3 + 6 + 4 + 12 x 3 + 2 = 51. Their
// doors are numbered through in main(), which uses the number as an index into the farm.
constexpr int terminals = 51;
const char* const firstAddress = "127.0.30.1";

// One line of the test programme: a traffic preset at one rate, played on this many terminals,
// each with one or two doors.
struct Plan {
    QString preset;
    double peoplePerMinute;
    int terminals;
    int doorsPerTerminal = 1;
};

// Shop traffic from 1 to 60 people per minute, each behaviour alone at 20, and shop traffic on
// terminals that serve two doors: 51 terminals in all.
std::vector<Plan> plans()
{
    return {{QStringLiteral("separated"), 6, 3},    {QStringLiteral("shop"), 1, 6},
            {QStringLiteral("shop"), 5, 4},         {QStringLiteral("shop"), 10, 3},
            {QStringLiteral("shop"), 20, 3},        {QStringLiteral("shop"), 30, 3},
            {QStringLiteral("shop"), 45, 3},        {QStringLiteral("shop"), 60, 3},
            {QStringLiteral("alone"), 20, 3},       {QStringLiteral("close-behind"), 20, 3},
            {QStringLiteral("two-abreast"), 20, 3}, {QStringLiteral("stopping"), 20, 3},
            {QStringLiteral("turn-back"), 20, 3},   {QStringLiteral("child"), 20, 3},
            {QStringLiteral("groups"), 20, 3},      {QStringLiteral("shop"), 30, 2, 2}};
}

// The label is also the key under which main() sums the doors, so plans that should stay apart
// need different labels. The suffix separates shop at 30/min with two doors per terminal from the
// same traffic with one.
QString label(const Plan& plan)
{
    QString text = QStringLiteral("%1 %2/min").arg(plan.preset).arg(plan.peoplePerMinute);
    return plan.doorsPerTerminal == 2 ? text + QStringLiteral(", 2 doors/terminal") : text;
}

// Where a door's results belong: pair 0 is stored as IN1 and OUT1 of its terminal, pair 1 as IN2
// and OUT2.
struct Door {
    QString scenario;
    int terminal;
    int pair;
};

// Checks the condition about every 100 ms and once more after the time is up, so a condition met
// during the last wait still counts as reached.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        waitFor(100);
    return done();
}

// Writes the station's settings before it starts. Adresse and IPName with the same number describe
// the same terminal; the names T0 to T50 given here are the ones storedCount() looks for in the
// database.
bool writeSettings(const QString& dir)
{
    QFile ini(QDir(dir).filePath(QStringLiteral("einstellung.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&ini);
    out << "[Verbindung]\r\nAnzahl=" << terminals << "\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "Adresse" << i << "=" << TerminalFarm::addressAt(QHostAddress(QLatin1String(firstAddress)), i).toString()
            << "\r\n";
    out << "[Namenszuweisungen]\r\n";
    for (int i = 0; i < terminals; ++i)
        out << "IPName" << i << "=T" << i << "\r\n";
    out << "[Sabotage]\r\nisOn=False\r\n";
    return true;
}

int storedCount(QSqlDatabase& db, int terminal, const QString& input)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT SUM(Haeufigkeit) FROM tblstatistik WHERE IP=? AND Eingang=?"));
    query.addBindValue(QStringLiteral("T%1").arg(terminal));
    query.addBindValue(input);
    // SUM over no rows is NULL, which toInt() turns into 0, so a door without stored passages
    // counts as 0.
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}

// Both refinements of the pairing rule together; the other options keep their defaults, as in the
// plain replay it is compared with.
PassageDetector::Options refined()
{
    PassageDetector::Options options;
    options.holdWhileCovered = true;
    options.orderByClearing = true;
    return options;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const double minutes = argc > 1 ? QByteArray(argv[1]).toDouble() : 5.0;
    const QString csvFile = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("bench_accuracy.csv");
    QTextStream out(stdout);

    QTemporaryDir dir;
    // A non-empty BENCH_KEEP leaves the directory with settings, ground truth and database in
    // place for a closer look after the run.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("BENCH_KEEP"));
    out << "program directory: " << dir.path() << Qt::endl;
    if (!writeSettings(dir.path()))
        return 1;
    TerminalFarm farm(terminals, QHostAddress(QLatin1String(firstAddress)));
    // The terminals listen before the station is started, so it finds them at its first attempt to
    // connect.
    if (!farm.listen()) {
        out << "cannot listen on " << firstAddress << " and the 50 addresses after it" << Qt::endl;
        return 1;
    }

    TrafficRun run(farm);
    std::vector<Door> doors;
    // Runs on across the plans, so each plan takes the next free terminals: the first has 0 to 2,
    // the second 3 to 8.
    int terminal = 0;
    for (const Plan& plan : plans()) {
        TrafficScenario scenario = TrafficScenario::preset(plan.preset, plan.peoplePerMinute);
        scenario.minutes = minutes;
        for (int t = 0; t < plan.terminals; ++t, ++terminal) {
            for (int pair = 0; pair < plan.doorsPerTerminal; ++pair) {
                // Fixed seeds, different for each door: terminal 49 has 1098 and 1099 for its two
                // doors, terminal 50 has 1100 and 1101.
                run.addDoor(terminal, pair, scenario, quint32(1000 + terminal * 2 + pair));
                doors.push_back({label(plan), terminal, pair});
            }
        }
    }
    run.writeGroundTruth(QDir(dir.path()).filePath(QStringLiteral("ground-truth.csv")));

    QProcess station;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The station takes its settings from this directory and puts its database there, where it is
    // opened below.
    environment.insert(QStringLiteral("TALLERO_HOME"), dir.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    station.setProcessEnvironment(environment);
    station.start(QStringLiteral(STATION_BIN), {});
    const auto allConnected = [&farm] {
        for (int i = 0; i < terminals; ++i) {
            if (!farm.terminal(i)->inputConnected())
                return false;
        }
        return true;
    };
    // People may only start to arrive when each terminal is connected; passages before that would
    // be in the truth but could not be counted.
    if (!station.waitForStarted() || !waitUntil(allConnected, 30000)) {
        out << "the station did not connect to every terminal" << Qt::endl;
        station.kill();
        return 1;
    }
    out << "51 terminals connected; people arrive for " << minutes << " min" << Qt::endl;
    run.startAll(2000);
    QElapsedTimer clock;
    clock.start();
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, &app,
                     [&] { out << "  " << clock.elapsed() / 1000 << " s" << Qt::endl; });
    progress.start(60000);
    // Two minutes on top of the arrivals let the last people get through: 5 minutes of arrivals
    // may take 420 s. After that the table is still made, but the exit status is 2.
    const bool finished = waitUntil([&run] { return run.isFinished(); }, int(minutes * 60000) + 120000);
    progress.stop();
    // The last pairing windows run out before the counts are read.
    waitFor(1500);

    // The station is still running at this point, so its database is opened for reading only.
    OpenedDatabase opened = openDatabase(QDir(dir.path()).filePath(QStringLiteral("tallero.mdb")),
                                         QStringLiteral("bench"), OpenMode::ReadOnly);
    std::map<QString, std::map<QString, AccuracyTable::Row>> byScenario;
    const QString names[2][2] = {{QStringLiteral("IN1"), QStringLiteral("OUT1")},
                                 {QStringLiteral("IN2"), QStringLiteral("OUT2")}};
    for (const Door& door : doors) {
        const DoorTraffic& traffic = *run.traffic(door.terminal, door.pair);
        const GroundTruth& truth = traffic.truth();
        // Adds one door to the row of its scenario and variant. The doors of a plan are summed
        // first, and the error percentages are worked out from these sums, not averaged over the
        // doors.
        const auto addTo = [&](const QString& variant, int in, int outCount) {
            AccuracyTable::Row& row = byScenario[door.scenario][variant];
            row.scenario = door.scenario;
            row.variant = variant;
            row.people += int(truth.entries().size());
            row.trueIn += truth.crossedIn();
            row.trueOut += truth.crossedOut();
            row.countedIn += in;
            row.countedOut += outCount;
        };
        // The variant names begin with 1, 2 and 3 because the map sorts by name and the table
        // shows them in that order.
        addTo(QStringLiteral("1 station"), storedCount(opened.db, door.terminal, names[door.pair][0]),
              storedCount(opened.db, door.terminal, names[door.pair][1]));
        PollReplay replay;
        // Spreads the start of polling over the 50 ms interval, so the doors are not all polled at
        // the same offset: terminal 10, pair 1 gives (70 + 23) % 50 = 43 ms.
        replay.phaseMs = (door.terminal * 7 + door.pair * 23) % 50;
        const PollReplay::Counts plain = replay.count(traffic);
        addTo(QStringLiteral("2 simulated, same rule"), plain.in, plain.out);
        // The same traffic and the same phase are replayed again, so a difference between the two
        // simulated variants comes from the pairing rule alone.
        replay.pairing = refined();
        const PollReplay::Counts better = replay.count(traffic);
        addTo(QStringLiteral("3 simulated, refined rule"), better.in, better.out);
    }
    // The handle is given up before its connection is closed by name, as Qt expects no handle to
    // be in use then.
    opened.db = QSqlDatabase();
    closeDatabase(QStringLiteral("bench"));
    station.kill();
    station.waitForFinished();

    AccuracyTable table;
    // Goes through the plans again to list the scenarios in their order rather than the map's
    // alphabetical one. Erasing a finished label keeps its rows from being added twice.
    for (const Plan& plan : plans()) {
        for (const auto& [variant, row] : byScenario[label(plan)])
            table.add(row);
        byScenario.erase(label(plan));
    }
    out << (finished ? "" : "traffic did not finish in time\n") << table.text() << Qt::endl << table.markdown();
    if (!table.writeCsv(csvFile))
        out << "cannot write " << csvFile << Qt::endl;
    // 0 means the traffic ran to its end, 2 that time ran out; 1 is returned above when the setup
    // fails.
    return finished ? 0 : 2;
}
