// Counting errors in simulated time, for settings the station cannot change while running: the
// poll interval, the pairing window, the beam distance, and the refinements of the pairing rule.
// Each poll sees the beams of its moment, as over TCP; many hours of traffic take seconds.
//   bench_pairing [hours of traffic per row, default 10] [csv file, default bench_pairing.csv]
#include "bench/accuracy/AccuracyTable.h"
#include "tools/terminal-sim/DoorTraffic.h"
#include "tools/terminal-sim/PollReplay.h"

#include <QCoreApplication>
#include <QTextStream>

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

// One-hour doors with their own seeds, so a row sums many independent doors.
AccuracyTable::Row measure(const QString& scenarioLabel, const TrafficScenario& scenario, const Variant& v, int hours)
{
    AccuracyTable::Row row;
    row.scenario = scenarioLabel;
    row.variant = v.name;
    TrafficScenario hour = scenario;
    hour.minutes = 60;
    for (int door = 0; door < hours; ++door) {
        const DoorTraffic traffic = DoorTraffic::generate(hour, quint32(5000 + door));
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
    out << hours << " hours of traffic per row\n" << table.text() << Qt::endl << table.markdown();
    if (!table.writeCsv(csvFile))
        out << "cannot write " << csvFile << Qt::endl;
    return 0;
}
