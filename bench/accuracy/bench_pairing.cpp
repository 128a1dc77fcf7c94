// Counting errors in simulated time, for settings the station cannot change while running: the
// poll interval, the pairing window, the beam distance, the refinements of the pairing rule and
// the two counting methods, also on traffic away from the defaults; and which people the edge
// rule misses. Each poll sees the beams of its moment, as over TCP; many hours of traffic take
// seconds.
//   bench_pairing [hours of traffic per row, default 10] [csv file, default bench_pairing.csv]
#include "bench/accuracy/AccuracyTable.h"
#include "tools/terminal-sim/DoorTraffic.h"
#include "tools/terminal-sim/PollReplay.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <map>

namespace {

struct Variant {
    QString name;
    int pollMs = 50;
    PassageDetector::Options pairing;
};

Variant variant(int pollMs, int windowMs, bool hold = false, bool order = false)
{
    Variant v;
    v.pollMs = pollMs;
    v.pairing.windowMs = windowMs;
    v.pairing.holdWhileCovered = hold;
    v.pairing.orderByClearing = order;
    v.name = QStringLiteral("poll %1 ms, window %2 ms").arg(pollMs).arg(windowMs);
    if (hold)
        v.name += QStringLiteral(", hold while covered");
    if (order)
        v.name += QStringLiteral(", order by clearing");
    return v;
}

Variant sequence(int pollMs)
{
    Variant v;
    v.pollMs = pollMs;
    v.pairing.method = PassageDetector::Method::Sequence;
    v.name = QStringLiteral("poll %1 ms, sequence").arg(pollMs);
    return v;
}

DoorTraffic hourOf(const TrafficScenario& scenario, int door)
{
    TrafficScenario hour = scenario;
    hour.minutes = 60;
    return DoorTraffic::generate(hour, quint32(5000 + door));
}

// One-hour doors with their own seeds, so a row sums many independent doors.
AccuracyTable::Row measure(const QString& scenarioLabel, const TrafficScenario& scenario, const Variant& v, int hours)
{
    AccuracyTable::Row row;
    row.scenario = scenarioLabel;
    row.variant = v.name;
    for (int door = 0; door < hours; ++door) {
        const DoorTraffic traffic = hourOf(scenario, door);
        PollReplay replay;
        replay.intervalMs = v.pollMs;
        replay.phaseMs = (door * 7) % v.pollMs;
        replay.pairing = v.pairing;
        const PollReplay::Counts counts = replay.count(traffic);
        row.people += int(traffic.truth().entries().size());
        row.trueIn += traffic.truth().crossedIn();
        row.trueOut += traffic.truth().crossedOut();
        row.countedIn += counts.in;
        row.countedOut += counts.out;
    }
    return row;
}

// Stretches of time in which a beam of the door was covered, with who came in them.
struct Busy {
    double startMs;
    double endMs;
    int in = 0;
    int out = 0;
    int turnedBack = 0;
    int abreast = 0;
    int stopped = 0;
};

std::vector<Busy> busyStretches(const DoorTraffic& traffic)
{
    std::vector<BeamTimeline::Interval> covers = traffic.timeline().covers(BeamTimeline::Outer);
    const auto& inner = traffic.timeline().covers(BeamTimeline::Inner);
    covers.insert(covers.end(), inner.begin(), inner.end());
    std::sort(covers.begin(), covers.end(), [](const auto& a, const auto& b) { return a.startMs < b.startMs; });
    std::vector<Busy> stretches;
    for (const BeamTimeline::Interval& cover : covers) {
        if (!stretches.empty() && cover.startMs <= stretches.back().endMs)
            stretches.back().endMs = std::max(stretches.back().endMs, cover.endMs);
        else
            stretches.push_back({cover.startMs, cover.endMs});
    }
    const auto stretchAt = [&stretches](double atMs) {
        auto after = std::upper_bound(stretches.begin(), stretches.end(), atMs,
                                      [](double at, const Busy& busy) { return at < busy.startMs; });
        return after == stretches.begin() ? stretches.end() : std::prev(after);
    };
    for (size_t i = 0; i < traffic.walkers().size(); ++i) {
        const auto busy = stretchAt(traffic.walkers()[i].arriveMs + 0.5);
        const GroundTruth::Entry& person = traffic.truth().entries()[i];
        if (busy == stretches.end())
            continue;
        (!person.crossed ? busy->turnedBack : person.inward ? busy->in : busy->out)++;
        const DoorTraffic::Behaviour behaviour = traffic.walkers()[i].behaviour;
        busy->abreast += behaviour == DoorTraffic::Behaviour::TwoAbreast ? 1 : 0;
        busy->stopped += behaviour == DoorTraffic::Behaviour::Stop ? 1 : 0;
    }
    return stretches;
}

QString whoWasThere(const Busy& busy)
{
    if (busy.abreast > 0)
        return QStringLiteral("someone walking abreast");
    if (busy.stopped > 0)
        return QStringLiteral("someone stopping");
    if (busy.turnedBack > 0)
        return QStringLiteral("someone turning back");
    if (busy.in + busy.out == 1)
        return QStringLiteral("one person");
    if (busy.in == 1 && busy.out == 1)
        return QStringLiteral("two, opposite ways");
    if (busy.in == 0 || busy.out == 0)
        return QStringLiteral("two or more, one way");
    return QStringLiteral("three or more, both ways");
}

// Whom a method misses: the door's busy stretches by who was in the beams at once, each passage
// counted in the stretch in which its poll fell (a sequence ends at the first poll after it).
std::vector<AccuracyTable::Row> missedBy(const QString& scenarioLabel, const TrafficScenario& scenario,
                                         const Variant& v, int hours)
{
    std::map<QString, AccuracyTable::Row> rows;
    for (int door = 0; door < hours; ++door) {
        const DoorTraffic traffic = hourOf(scenario, door);
        std::vector<Busy> stretches = busyStretches(traffic);
        std::vector<PollReplay::Counts> counted(stretches.size());
        PollReplay replay;
        replay.intervalMs = v.pollMs;
        replay.phaseMs = (door * 7) % v.pollMs;
        replay.pairing = v.pairing;
        for (const PollReplay::Passage& passage : replay.passages(traffic)) {
            const auto after = std::upper_bound(stretches.begin(), stretches.end(), passage.atMs,
                                                [](double at, const Busy& busy) { return at < busy.startMs; });
            if (after != stretches.begin()) {
                PollReplay::Counts& counts = counted[size_t(std::prev(after) - stretches.begin())];
                (passage.in ? counts.in : counts.out)++;
            }
        }
        for (size_t i = 0; i < stretches.size(); ++i) {
            AccuracyTable::Row& row = rows[whoWasThere(stretches[i])];
            row.people += stretches[i].in + stretches[i].out + stretches[i].turnedBack;
            row.trueIn += stretches[i].in;
            row.trueOut += stretches[i].out;
            row.countedIn += counted[i].in;
            row.countedOut += counted[i].out;
        }
    }
    std::vector<AccuracyTable::Row> result;
    for (auto& [who, row] : rows) {
        row.scenario = scenarioLabel + QStringLiteral(": ") + who;
        row.variant = v.name;
        result.push_back(row);
    }
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int hours = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    const QString csvFile = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("bench_pairing.csv");
    QTextStream out(stdout);
    AccuracyTable table;

    // Poll interval and pairing window, plain rule, shop traffic.
    for (const double rate : {10.0, 30.0, 60.0}) {
        const TrafficScenario shop = TrafficScenario::preset(QStringLiteral("shop"), rate);
        for (const int poll : {20, 50, 100}) {
            for (const int window : {300, 500, 1000, 2000})
                table.add(measure(QStringLiteral("shop %1/min").arg(rate), shop, variant(poll, window), hours));
        }
    }
    // Beam distance against the poll interval; telling the order when both beams rise in one poll.
    for (const double beams : {0.06, 0.12, 0.2}) {
        TrafficScenario shop = TrafficScenario::preset(QStringLiteral("shop"), 30);
        shop.beamDistance = beams;
        for (const int poll : {50, 100}) {
            const QString scenarioLabel = QStringLiteral("shop 30/min, beams %1 m").arg(beams);
            table.add(measure(scenarioLabel, shop, variant(poll, 500), hours));
            table.add(measure(scenarioLabel, shop, variant(poll, 500, false, true), hours));
        }
    }
    // People alone meet people going the other way; with everyone going one way they cannot.
    TrafficScenario oneWay = TrafficScenario::preset(QStringLiteral("alone"), 20);
    oneWay.inShare = 1;
    table.add(measure(QStringLiteral("alone 20/min, all coming in"), oneWay, variant(50, 500), hours));
    // The refinements one by one and together, for every scenario.
    const QStringList scenarios = {
        QStringLiteral("separated"),   QStringLiteral("alone"),    QStringLiteral("close-behind"),
        QStringLiteral("two-abreast"), QStringLiteral("stopping"), QStringLiteral("turn-back"),
        QStringLiteral("child"),       QStringLiteral("groups"),   QStringLiteral("shop")};
    for (const QString& name : scenarios) {
        const double rate = name == QLatin1String("separated") ? 6 : 20;
        const TrafficScenario scenario = TrafficScenario::preset(name, rate);
        const QString scenarioLabel = QStringLiteral("%1 %2/min").arg(name).arg(rate);
        for (const Variant& v :
             {variant(50, 500), variant(50, 500, true), variant(50, 500, false, true), variant(50, 500, true, true)})
            table.add(measure(scenarioLabel, scenario, v, hours));
    }
    // The two counting methods on every scenario, and on traffic unlike the defaults.
    struct Traffic {
        QString name;
        double rate;
        QString parameters;
    };
    std::vector<Traffic> traffic;
    for (const QString& name : scenarios)
        traffic.push_back({name, name == QLatin1String("separated") ? 6.0 : 20.0, QString()});
    for (const double rate : {10.0, 30.0, 45.0, 60.0})
        traffic.push_back({QStringLiteral("shop"), rate, QString()});
    for (const QString& name : {QStringLiteral("alone"), QStringLiteral("shop")}) {
        for (const QString& parameters :
             {QStringLiteral("speed=0.9"), QStringLiteral("speed=1.7"), QStringLiteral("spread=0.4"),
              QStringLiteral("adult-min=0.3,adult-max=0.45"), QStringLiteral("adult-min=0.18,adult-max=0.26"),
              QStringLiteral("beams=0.08"), QStringLiteral("beams=0.2"), QStringLiteral("beams=0.3")})
            traffic.push_back({name, 20, parameters});
    }
    traffic.push_back({QStringLiteral("separated"), 6, QStringLiteral("beams=0.12")});
    for (const Traffic& t : traffic) {
        TrafficScenario scenario = TrafficScenario::preset(t.name, t.rate);
        const QString error = scenario.apply(t.parameters);
        if (!error.isEmpty()) {
            out << t.parameters << ": " << error << Qt::endl;
            return 1;
        }
        QString scenarioLabel = QStringLiteral("%1 %2/min").arg(t.name).arg(t.rate);
        if (!t.parameters.isEmpty())
            scenarioLabel += QStringLiteral(", ") + t.parameters;
        for (const Variant& v : {variant(50, 500), sequence(50)})
            table.add(measure(scenarioLabel, scenario, v, hours));
    }
    for (const int poll : {20, 100}) {
        const TrafficScenario shop = TrafficScenario::preset(QStringLiteral("shop"), 30);
        table.add(measure(QStringLiteral("shop 30/min"), shop, variant(poll, 500), hours));
        table.add(measure(QStringLiteral("shop 30/min"), shop, sequence(poll), hours));
    }
    // Whom each method misses: people walking alone, and the shop mix.
    for (const QString& name : {QStringLiteral("alone"), QStringLiteral("shop")}) {
        const TrafficScenario scenario = TrafficScenario::preset(name, 20);
        for (const Variant& v : {variant(50, 500), sequence(50)}) {
            for (const AccuracyTable::Row& row : missedBy(name + QStringLiteral(" 20/min"), scenario, v, hours))
                table.add(row);
        }
    }
    out << hours << " hours of traffic per row\n" << table.text() << Qt::endl << table.markdown();
    if (!table.writeCsv(csvFile))
        out << "cannot write " << csvFile << Qt::endl;
    return 0;
}
