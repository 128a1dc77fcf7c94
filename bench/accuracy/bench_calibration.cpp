// What a 15-minute audit ("Zählprüfung") per door buys: in simulated time, a person counts the
// door's ground truth while the station's rule counts the polls, the factors are fitted by the
// core's own code, and then other days of the shop mix at 10, 20 and 30 people per minute (other
// seeds than the audits') are counted and corrected hour by hour, as statistik corrects hour rows.
// The rule is the station's: PollReplay with the pairing options of einstellung.ini in TALLERO_HOME
// (the defaults without one).
//   bench_calibration [doors per row, default 20] [hours per day, default 10] [csv file]
#include "core/calibration/AuditReport.h"
#include "core/calibration/CorrectionFactor.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "tools/terminal-sim/DoorTraffic.h"
#include "tools/terminal-sim/PollReplay.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// At 20 people per minute such an audit sees about 300 people.
constexpr int defaultAuditMinutes = 15;
// Serves as the poll interval and as the bound of the phase, so a door's first poll falls within
// one interval.
constexpr int pollMs = 50;

// The station's counting rule for one door, with method and refinements taken from the settings;
// what is not set here keeps the default of PollReplay. The phase differs from door to door: doors
// 1, 2 and 3 start at 17, 34 and 51 % 50 = 1 ms, and the first 50 doors all differ.
PollReplay stationReplay(const StationSettings& settings, int door)
{
    PollReplay replay;
    replay.intervalMs = pollMs;
    replay.phaseMs = (door * 17) % pollMs;
    replay.pairing.holdWhileCovered = settings.pairingHoldsWhileCovered();
    replay.pairing.orderByClearing = settings.pairingOrdersByClearing();
    replay.pairing.method = settings.countingMethod();
    return replay;
}

// The shop mix for a given length of time: an audit passes its own minutes, countDay() passes 60
// for each hour.
TrafficScenario shop(double rate, double minutes)
{
    TrafficScenario scenario = TrafficScenario::preset(QStringLiteral("shop"), rate);
    scenario.minutes = minutes;
    return scenario;
}

// One audit of door at the rate: hand counts are the ground truth.
AuditResult audit(const StationSettings& settings, int door, double rate, int minutes, quint32 seed)
{
    const DoorTraffic traffic = DoorTraffic::generate(shop(rate, minutes), seed);
    const PollReplay::Counts counts = stationReplay(settings, door).count(traffic);
    AuditResult a;
    // The hour follows from the seed and lies between 10:00 and 16:00: seed 700000 is divisible by
    // 7 and gives 10:00, 700001 gives 11:00. Up to seven audits of one door, with consecutive
    // seeds, thus begin at different times.
    a.begin = QDateTime(QDate(2027, 1, 4), QTime(10, 0)).addSecs(qint64(seed % 7) * 3600);
    a.end = a.begin.addSecs(minutes * 60);
    // Terminal and input names must be the same as in countDay(), which looks up the fitted
    // factors by them.
    a.terminal = QStringLiteral("Tür %1").arg(door);
    a.inputIn = QStringLiteral("IN1");
    a.inputOut = QStringLiteral("OUT1");
    a.handIn = traffic.truth().crossedIn();
    a.handOut = traffic.truth().crossedOut();
    a.stationIn = counts.in;
    a.stationOut = counts.out;
    return a;
}

// Totals of one door over a day, IN and OUT together, so a passage too many one way can offset one
// missed the other way. The corrected total is a double, so that fractions from single hours are
// not lost in the sum.
struct Day {
    int truth = 0;
    int counted = 0;
    double corrected = 0;
};

// A day of hours at the rate, each hour counted and corrected on its own.
Day countDay(const StationSettings& settings, int door, double rate, int hours, quint32 seed,
             const std::vector<CorrectionFactor>& factors)
{
    const QString name = QStringLiteral("Tür %1").arg(door);
    // Null when the audits gave no factor for this input; the raw count then goes into the
    // corrected total unchanged.
    const CorrectionFactor* in = AuditReport::factorOf(factors, name, QStringLiteral("IN1"));
    const CorrectionFactor* out = AuditReport::factorOf(factors, name, QStringLiteral("OUT1"));
    Day day;
    for (int hour = 0; hour < hours; ++hour) {
        // Each hour is its own traffic with its own seed, counting up from the day's.
        const DoorTraffic traffic = DoorTraffic::generate(shop(rate, 60), seed + quint32(hour));
        const PollReplay::Counts counts = stationReplay(settings, door).count(traffic);
        day.truth += traffic.truth().crossedIn() + traffic.truth().crossedOut();
        day.counted += counts.in + counts.out;
        // The input's own count comes first and the opposite direction's second, so the two change
        // places for OUT1 below.
        day.corrected += in ? in->corrected(counts.in, counts.out, 60) : counts.in;
        day.corrected += out ? out->corrected(counts.out, counts.in, 60) : counts.out;
    }
    return day;
}

// An audit plan for a door. Each entry in the rates is one audit, so {20, 20, 20, 20} means four
// of them, and the minutes hold for each audit, not for all together.
struct Variant {
    QString name;
    std::vector<double> auditRates;
    int auditMinutes = defaultAuditMinutes;
};

// One line of the result: one audit plan tried on days at one rate, with one day per door. During
// measure() the fields hold sums, which become means at its end; worst day and days within 2 %
// stay as they are.
struct Row {
    QString variant;
    double dayRate = 0;
    int days = 0;
    double truthPerDay = 0;
    double rawError = 0;       // mean, percent
    double correctedError = 0; // mean, percent
    double correctedAbs = 0;   // mean of |error|
    double correctedWorst = 0; // largest |error|
    int within2 = 0;           // days within ±2 %
};

// Deviation from the truth in percent, negative when too few were counted: 95 for 100 gives -5. A
// day without people gives 0 instead of a division by zero.
double percent(double value, int truth)
{
    return truth > 0 ? 100.0 * (value - truth) / truth : 0;
}

// For each door, fits factors from its audits and applies them to one day of the same door.
// Neither the audit seeds nor the day seeds depend on the variant, so all variants meet the same
// days at a given rate, and those that begin with the same rates and minutes share these audits.
Row measure(const StationSettings& settings, const Variant& variant, double dayRate, int doors, int hours)
{
    Row row;
    row.variant = variant.name;
    row.dayRate = dayRate;
    for (int door = 0; door < doors; ++door) {
        std::vector<AuditResult> audits;
        for (size_t i = 0; i < variant.auditRates.size(); ++i)
            audits.push_back(audit(settings, door, variant.auditRates[i], variant.auditMinutes,
                                   quint32(700000 + 1000 * door + int(i))));
        const std::vector<CorrectionFactor> factors = fitCorrectionFactors(audits);
        // Days never share a seed with an audit: 900000 and up.
        const Day day =
            countDay(settings, door, dayRate, hours, quint32(900000 + 1000 * door + int(dayRate) * 50), factors);
        // The error of the whole day, so hours corrected too high and too low may cancel out.
        const double corrected = percent(day.corrected, day.truth);
        ++row.days;
        row.truthPerDay += day.truth;
        row.rawError += percent(day.counted, day.truth);
        row.correctedError += corrected;
        // Kept beside the signed mean, which hides scatter: days at +3 % and -3 % have a mean of 0
        // but a mean |error| of 3.
        row.correctedAbs += std::abs(corrected);
        row.correctedWorst = std::max(row.correctedWorst, std::abs(corrected));
        row.within2 += std::abs(corrected) <= 2.0 ? 1 : 0;
    }
    // One day was added per door, and main() asks for at least one door, so this is not zero. Days
    // weigh the same, however many people came.
    row.truthPerDay /= row.days;
    row.rawError /= row.days;
    row.correctedError /= row.days;
    row.correctedAbs /= row.days;
    return row;
}

QString signedPercent(double value)
{
    return (value > 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', 1) + QStringLiteral(" %");
}

// The %4 stands twice in the row pattern, and one arg() fills both with the number of days; %10 is
// read as placeholder ten, not as %1 and a zero.
QString markdown(const std::vector<Row>& rows, int hours)
{
    QString text = QStringLiteral("| Audits per door | Day | Days | People per day | Raw error | Corrected error "
                                  "(mean) | Corrected, mean of |error| | Corrected, worst day | Days within ±2 % |\n"
                                  "|---|---|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const Row& r : rows)
        text += QStringLiteral("| %1 | shop %2/min, %3 h | %4 | %5 | %6 | %7 | %8 | %9 | %10 of %4 |\n")
                    .arg(r.variant)
                    .arg(r.dayRate)
                    .arg(hours)
                    .arg(r.days)
                    .arg(qRound(r.truthPerDay))
                    .arg(signedPercent(r.rawError), signedPercent(r.correctedError),
                         QString::number(r.correctedAbs, 'f', 1) + QStringLiteral(" %"),
                         QString::number(r.correctedWorst, 'f', 1) + QStringLiteral(" %"))
                    .arg(r.within2);
    return text;
}

// Replaces an existing file. The variant is quoted because names such as "two, at 10 and 30/min"
// contain a comma; the numbers are not rounded to one decimal as in the Markdown table.
bool writeCsv(const std::vector<Row>& rows, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << "audits,day_rate,days,people_per_day,raw_error,corrected_error,corrected_abs,corrected_worst,within_2\n";
    for (const Row& r : rows)
        out << '"' << r.variant << "\"," << r.dayRate << ',' << r.days << ',' << r.truthPerDay << ',' << r.rawError
            << ',' << r.correctedError << ',' << r.correctedAbs << ',' << r.correctedWorst << ',' << r.within2 << '\n';
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, as are zero and negative values;
    // the means in measure() rely on at least one door.
    const int doors = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 20;
    const int hours = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 10;
    const QString csvFile = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("bench_calibration.csv");
    const StationSettings settings(settingsFile());
    QTextStream out(stdout);
    out << "counting method: "
        << (settings.countingMethod() == PassageDetector::Method::Sequence ? "sequence" : "edges")
        << "; pairing: hold while covered " << settings.pairingHoldsWhileCovered() << ", order by clearing "
        << settings.pairingOrdersByClearing() << "; " << doors << " doors per row, " << hours << " h per day\n";

    // Fills 21 rows: three with a short audit at the day's rate, three with a long one, and five
    // audit plans at three day rates each.
    std::vector<Row> rows;
    for (const double rate : {10.0, 20.0, 30.0})
        rows.push_back(measure(settings, {QStringLiteral("one at the day's rate"), {rate}}, rate, doors, hours));
    // What is left when the factor is not a sample: one audit of 40 hours, four ten-hour days.
    for (const double rate : {10.0, 20.0, 30.0})
        rows.push_back(
            measure(settings, {QStringLiteral("one of 40 hours at the day's rate"), {rate}, 2400}, rate, doors, hours));
    // Plans that do not follow the day's rate, to show how factors carry over to quieter and
    // busier days. The first one on a day at 20 repeats the audits and days of the row "one at the
    // day's rate" and so gives the same figures.
    const std::vector<Variant> spanning = {
        {QStringLiteral("one at 20/min"), {20}},
        {QStringLiteral("two, at 10 and 30/min"), {10, 30}},
        {QStringLiteral("three, at 10, 20 and 30/min"), {10, 20, 30}},
        {QStringLiteral("four at 20/min"), {20, 20, 20, 20}},
        {QStringLiteral("six, two each at 10, 20 and 30/min"), {10, 20, 30, 10, 20, 30}}};
    for (const Variant& variant : spanning) {
        for (const double rate : {10.0, 20.0, 30.0})
            rows.push_back(measure(settings, variant, rate, doors, hours));
    }
    out << markdown(rows, hours);
    if (!writeCsv(rows, csvFile))
        out << "cannot write " << csvFile << Qt::endl;
    return 0;
}
