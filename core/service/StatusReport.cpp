/*
 * Turns a snapshot of the station into the JSON answers of the status API and into Prometheus
 * text. Terminals, floors, occupancy and metrics come from the snapshot alone, while the hourly
 * figures also need rows that TodayCounts reads from the database. readToday() fetches those rows
 * once together with the hour ranges, and addHours() and todayWith() then lay them out over the
 * same hours. live() puts these parts together into one answer and reuses floors() and
 * occupancy(), so the same figure comes out alike in different answers.
 */
#include "core/service/StatusReport.h"

#include "core/calibration/AuditReport.h"
#include "core/service/MetricsText.h"
#include "core/service/TodayCounts.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

namespace {

// An invalid time becomes null, so a client can tell "not yet" from a time without parsing an
// empty string.
QJsonValue timeValue(const QDateTime& time)
{
    return time.isValid() ? QJsonValue(time.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// Offline and Disconnected share one word, so a client cannot tell them apart by the state. A
// value without a case of its own would also come out as "offline".
QString stateName(TerminalLink::State state)
{
    switch (state) {
    case TerminalLink::State::Online:
        return QStringLiteral("online");
    case TerminalLink::State::Unreachable:
        return QStringLiteral("unreachable");
    case TerminalLink::State::Inactive:
        return QStringLiteral("inactive");
    case TerminalLink::State::Connecting:
        return QStringLiteral("connecting");
    case TerminalLink::State::Offline:
    case TerminalLink::State::Disconnected:
        break;
    }
    return QStringLiteral("offline");
}

// The sabotage list holds only the names of inputs whose flag is set: with inputs A and B and an
// attempt on B it is ["B"]. StatusClient reads these fields by name, so renaming one here means
// renaming it there.
QJsonObject terminal(const StationSnapshot::Terminal& link)
{
    QJsonArray inputs;
    QJsonArray sabotage;
    for (const StationSnapshot::Input& input : link.inputs) {
        inputs.append(QJsonObject{{QStringLiteral("name"), input.name}, {QStringLiteral("dayTotal"), input.dayTotal}});
        if (input.sabotage)
            sabotage.append(input.name);
    }
    return {{QStringLiteral("index"), link.index},
            {QStringLiteral("name"), link.name},
            {QStringLiteral("address"), link.address},
            {QStringLiteral("state"), stateName(link.state)},
            {QStringLiteral("lastSeen"), timeValue(link.lastSeen)},
            {QStringLiteral("inputs"), inputs},
            {QStringLiteral("sabotage"), sabotage}};
}

// Taken when the program is loaded: the start of the process as far as a scrape can tell.
const qint64 processStartMs = QDateTime::currentMSecsSinceEpoch();

QString programVersion()
{
    return QStringLiteral("%1.%2").arg(PROJECT_VERSION_MAJOR).arg(PROJECT_VERSION_MINOR);
}

QString floorName(int floorIndex)
{
    // The index counts from 0 and the name from 1: index 0 is "Etage 1".
    return QStringLiteral("Etage %1").arg(floorIndex + 1);
}

QString levelName(FloorReading::Level level)
{
    switch (level) {
    case FloorReading::Level::Near:
        return QStringLiteral("near");
    case FloorReading::Level::Full:
        return QStringLiteral("full");
    case FloorReading::Level::Normal:
        break;
    }
    return QStringLiteral("normal");
}

// Only the sign matters: 1 gives "in", -1 gives "out", and 0 is an input that counts in neither
// direction.
QString directionName(int balance)
{
    if (balance > 0)
        return QStringLiteral("in");
    return balance < 0 ? QStringLiteral("out") : QStringLiteral("none");
}

// Offline, unreachable or under attack: what the person looking at the page must see first.
bool hasProblem(const StationSnapshot::Terminal& link)
{
    // Disconnected is left out although stateName() calls it "offline" too. A page should
    // therefore go by the "problem" field and not work it out from the state.
    if (link.state == TerminalLink::State::Offline || link.state == TerminalLink::State::Unreachable)
        return true;
    return std::any_of(link.inputs.cbegin(), link.inputs.cend(),
                       [](const StationSnapshot::Input& input) { return input.sabotage; });
}

// A terminal as a door of the shop: its inputs summed by direction into IN and OUT.
QJsonObject door(const StationSnapshot::Terminal& link)
{
    // Starts from the plain terminal object; the insert of "inputs" below replaces its list with
    // one that also has the directions.
    QJsonObject result = terminal(link);
    QJsonArray inputs;
    qint64 in = 0;
    qint64 out = 0;
    // With balances 1, -1 and 0 and day totals 120, 115 and 9 this gives in 120 and out 115. The
    // input with balance 0 takes the branch of out but adds 0 there, though it still appears in
    // the list.
    for (const StationSnapshot::Input& input : link.inputs) {
        inputs.append(QJsonObject{{QStringLiteral("name"), input.name},
                                  {QStringLiteral("dayTotal"), input.dayTotal},
                                  {QStringLiteral("direction"), directionName(input.balance)}});
        (input.balance > 0 ? in : out) += input.balance != 0 ? input.dayTotal : 0;
    }
    result.insert(QStringLiteral("inputs"), inputs);
    result.insert(QStringLiteral("in"), in);
    result.insert(QStringLiteral("out"), out);
    result.insert(QStringLiteral("problem"), hasProblem(link));
    return result;
}

QJsonValue lastYearValue(const std::optional<LastYearVisitors::Figure>& figure)
{
    // Null means there is no day to compare with. A known day whose count is missing still gives
    // an object, with only "visitors" null.
    if (!figure || !figure->date.isValid())
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{
        {QStringLiteral("date"), dayValue(figure->date)},
        {QStringLiteral("untilHour"), figure->untilHour},
        {QStringLiteral("visitors"), figure->visitors ? QJsonValue(*figure->visitors) : QJsonValue(QJsonValue::Null)}};
}

QString hourKey(const QDate& date, int hour)
{
    // The date is part of the key so that the same hour of two dates stays apart. The leading
    // slash lets todayWith() append the key directly to an input's key.
    return QLatin1Char('/') + dayValue(date) + QLatin1Char('/') + QString::number(hour);
}

// Today's hour rows so far, read once for all an answer shows of them.
struct TodayRows {
    // The moment up to which the ranges reach. minutesOf() needs the same one to tell how much of
    // the current hour has passed.
    QDateTime now;
    TodayCounts::Ranges ranges;
    std::optional<QVector<TodayCounts::Row>> rows; // none where the database cannot be read
};

TodayRows readToday(const StationSnapshot& station, TodayCounts& counts, const QDateTime& now)
{
    // The ranges are kept with the rows, so the hours built from them later fit what was read even
    // if the clock moves on meanwhile.
    const TodayCounts::Ranges ranges = TodayCounts::rangesSoFar(station.countingDay, now);
    return {now, ranges, counts.rows(ranges)};
}

// Today's hours so far: the shop's entrances and exits, and each door's entrances, in the order
// of "hours"; null where the database cannot be read.
void addHours(QJsonObject& result, const StationSnapshot& station, const TodayRows& today)
{
    // The slots come from the ranges and not from the rows, so an hour without any row still
    // appears, with 0.
    const QVector<TodayCounts::Hour> slots = TodayCounts::emptyHours(today.ranges);
    const std::optional<QVector<TodayCounts::Row>>& rows = today.rows;
    if (!rows) {
        result.insert(QStringLiteral("hours"), QJsonValue(QJsonValue::Null));
        result.insert(QStringLiteral("doorHours"), QJsonValue(QJsonValue::Null));
        return;
    }
    // Finds the place of a row's hour in the slots without searching them for each row.
    QHash<QString, int> slotOf;
    for (int i = 0; i < slots.size(); ++i)
        slotOf.insert(hourKey(slots[i].date, slots[i].hour), i);
    // Terminals sharing a name share their rows.
    QMultiHash<QString, int> doorsOf;
    // Only inputs that count inwards are entered, since a door's hours show entrances alone. The
    // value is the terminal's position in the snapshot, which is also its place in doorIn.
    for (int d = 0; d < station.terminals.size(); ++d) {
        for (const StationSnapshot::Input& input : station.terminals[d].inputs) {
            if (input.balance > 0)
                doorsOf.insert(inputKey(station.terminals[d].name, input.name), d);
        }
    }
    // All sums start at 0. doorIn is addressed by door first and then by slot.
    QVector<qint64> in(slots.size()), out(slots.size());
    QVector<QVector<qint64>> doorIn(station.terminals.size(), QVector<qint64>(slots.size()));
    for (const TodayCounts::Row& row : *rows) {
        const int slot = slotOf.value(hourKey(row.date, row.hour), -1);
        // A row whose hour has no slot counts for neither the shop nor a door.
        if (slot < 0)
            continue;
        // The shop takes the direction from the row's names and counts each row once. With sign 1
        // and count 7 in gains 7, with sign -1 out gains 7, and with sign 0 nothing changes.
        const int sign = station.directions.sign(row.terminal, row.input);
        (sign > 0 ? in : out)[slot] += sign != 0 ? row.count : 0;
        // A multi-hash keeps equal keys next to each other, so the walk starts at the first match
        // and ends at the first other key. Two doors of the same name both get the row's count,
        // while the shop's sum above has it once.
        const QString key = inputKey(row.terminal, row.input);
        for (auto d = doorsOf.constFind(key); d != doorsOf.cend() && d.key() == key; ++d)
            doorIn[*d][slot] += row.count;
    }
    QJsonArray hours;
    for (int i = 0; i < slots.size(); ++i)
        hours.append(QJsonObject{{QStringLiteral("date"), dayValue(slots[i].date)},
                                 {QStringLiteral("hour"), slots[i].hour},
                                 {QStringLiteral("in"), in[i]},
                                 {QStringLiteral("out"), out[i]}});
    // Each door's list follows the order of "hours" and has the same length, so entry 0 of both
    // belongs to the same hour. "index" ties the list to its door.
    QJsonArray doorHours;
    for (int d = 0; d < station.terminals.size(); ++d) {
        QJsonArray perHour;
        for (const qint64 count : doorIn[d])
            perHour.append(count);
        doorHours.append(
            QJsonObject{{QStringLiteral("index"), station.terminals[d].index}, {QStringLiteral("in"), perHour}});
    }
    result.insert(QStringLiteral("hours"), hours);
    result.insert(QStringLiteral("doorHours"), doorHours);
}

// null until the floor has a factor.
template <typename Value> QJsonValue valueOrNull(const std::optional<Value>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The minutes of the hour that have passed: the current hour's rate is what came so far.
double minutesOf(const TodayCounts::Hour& hour, const QDateTime& now)
{
    // At 14:15:30 the hour 14 has 15.5 minutes and an earlier hour has 60. The lower bound of 1
    // keeps a rate from being taken over no time or a few seconds: at 14:00:20 the result is 1 and
    // not 0.33.
    if (hour.date != now.date() || hour.hour != now.time().hour())
        return 60;
    return std::max(1.0, now.time().minute() + now.time().second() / 60.0);
}

// Input k's hours with the total and, where an audit gave the input a factor, each hour corrected at
// the door's rate of that hour (its partner input's count added) and the corrected total.
QJsonObject inputToday(const StationSnapshot::Terminal& link, int k,
                       const std::vector<QVector<TodayCounts::Hour>>& inputHours, const CorrectionFactor* factor,
                       const QDateTime& now)
{
    // The loop runs only with a factor, as the partner's name comes from it. Without a match the
    // pointer stays null and the partner counts as 0 below. link.inputs and inputHours must both
    // have an entry for each index below inputsPerTerminal.
    const QVector<TodayCounts::Hour>* partner = nullptr;
    for (int other = 0; factor && other < inputsPerTerminal; ++other) {
        if (other != k && link.inputs[other].name.compare(factor->partner, Qt::CaseInsensitive) == 0)
            partner = &inputHours[size_t(other)];
    }
    QJsonArray hours;
    qint64 total = 0;
    qint64 correctedTotal = 0;
    const QVector<TodayCounts::Hour>& own = inputHours[size_t(k)];
    for (int h = 0; h < own.size(); ++h) {
        const TodayCounts::Hour& hour = own[h];
        QJsonObject entry{{QStringLiteral("date"), dayValue(hour.date)},
                          {QStringLiteral("hour"), hour.hour},
                          {QStringLiteral("count"), hour.count}};
        total += hour.count;
        // Each hour is corrected by itself because the correction depends on the rate of that
        // hour. The corrected total is the sum of these results, so it agrees with the hours
        // shown; correcting the day's total in one go could give another number.
        if (factor) {
            const qint64 partnerCount = partner ? partner->value(h).count : 0;
            const qint64 corrected = factor->correctedPeople(hour.count, partnerCount, minutesOf(hour, now));
            entry.insert(QStringLiteral("corrected"), corrected);
            correctedTotal += corrected;
        }
        hours.append(entry);
    }
    // A null correctedTotal marks an input without a factor, and correctedTotals() relies on that
    // to leave it out.
    return {{QStringLiteral("terminal"), link.name},
            {QStringLiteral("input"), link.inputs[k].name},
            {QStringLiteral("hours"), hours},
            {QStringLiteral("total"), total},
            {QStringLiteral("correctedTotal"), factor ? QJsonValue(correctedTotal) : QJsonValue(QJsonValue::Null)}};
}

// Each input's hours of today, corrected by the factors.
QJsonArray todayWith(const StationSnapshot& station, const TodayRows& today,
                     const std::vector<CorrectionFactor>& factors)
{
    const QVector<TodayCounts::Hour> slots = TodayCounts::emptyHours(today.ranges);
    // insert() replaces an earlier value of the same key, so this expects one row per input and
    // hour, where addHours() would add several up.
    QHash<QString, qint64> stored;
    for (const TodayCounts::Row& row : today.rows.value_or(QVector<TodayCounts::Row>()))
        stored.insert(inputKey(row.terminal, row.input) + hourKey(row.date, row.hour), row.count);
    QJsonArray result;
    // Rows are found by name, so terminals with the same name each get the same hours here.
    for (const StationSnapshot::Terminal& link : station.terminals) {
        std::vector<QVector<TodayCounts::Hour>> inputHours;
        for (const StationSnapshot::Input& input : link.inputs) {
            QVector<TodayCounts::Hour> hours = slots;
            const QString key = inputKey(link.name, input.name);
            // A key without a row gives 0.
            for (TodayCounts::Hour& hour : hours)
                hour.count = stored.value(key + hourKey(hour.date, hour.hour));
            inputHours.push_back(hours);
        }
        // Runs only once the hours of all inputs are collected, because inputToday() may need
        // those of the partner input, which can come later in the list.
        for (int k = 0; k < inputsPerTerminal; ++k)
            result.append(inputToday(link, k, inputHours,
                                     AuditReport::factorOf(factors, link.name, link.inputs[k].name), today.now));
    }
    return result;
}

// Today's totals, counted and corrected, of the inputs an audit gave a factor.
QJsonArray correctedTotals(const StationSnapshot& station, const TodayRows& today,
                           const std::vector<CorrectionFactor>& factors)
{
    QJsonArray result;
    // Without factors each entry would be dropped below, so the hours need not be worked out at
    // all.
    if (factors.empty())
        return result;
    for (const QJsonValue& value : todayWith(station, today, factors)) {
        const QJsonObject input = value.toObject();
        // Tests for null and not for 0: an input with a factor and no passages yet stays in the
        // answer with the total 0.
        if (input.value(QStringLiteral("correctedTotal")).isNull())
            continue;
        result.append(QJsonObject{{QStringLiteral("terminal"), input.value(QStringLiteral("terminal"))},
                                  {QStringLiteral("input"), input.value(QStringLiteral("input"))},
                                  {QStringLiteral("total"), input.value(QStringLiteral("total"))},
                                  {QStringLiteral("correctedTotal"), input.value(QStringLiteral("correctedTotal"))}});
    }
    return result;
}

} // namespace

namespace StatusReport {

QJsonArray terminals(const StationSnapshot& station)
{
    QJsonArray result;
    for (const StationSnapshot::Terminal& link : station.terminals)
        result.append(terminal(link));
    return result;
}

QJsonArray floors(const StationSnapshot& station)
{
    QJsonArray result;
    for (int f = 0; f < station.floors.size(); ++f) {
        const StationSnapshot::Floor& floor = station.floors[f];
        QJsonObject object{{QStringLiteral("floor"), f + 1},
                           {QStringLiteral("name"), floorName(f)},
                           {QStringLiteral("occupancy"), floor.occupancy},
                           {QStringLiteral("capacity"), floor.capacity},
                           {QStringLiteral("level"), levelName(floor.level)}};
        // Only shops that asked for the balance see its fields.
        if (floor.balancing) {
            object.insert(QStringLiteral("balancedOccupancy"), valueOrNull(floor.balanced));
            object.insert(QStringLiteral("balanceFactor"), valueOrNull(floor.balanceFactor));
            object.insert(QStringLiteral("balanceDays"), floor.balanceDays);
        }
        result.append(object);
    }
    return result;
}

QJsonArray today(const StationSnapshot& station, TodayCounts& counts)
{
    // Cuts the hours at the present time, where live() uses the time of the snapshot. The counting
    // day still comes from the snapshot.
    return todayWith(station, readToday(station, counts, Clock::now()), counts.factors());
}

QJsonObject live(const StationSnapshot& station, TodayCounts& counts,
                 const std::optional<LastYearVisitors::Figure>& lastYear)
{
    QJsonArray doors;
    qint64 visitors = 0;
    // Terminals sharing a name share their day totals: each name's inputs count once.
    QSet<QString> counted;
    for (const StationSnapshot::Terminal& link : station.terminals) {
        doors.append(door(link));
        for (const StationSnapshot::Input& input : link.inputs) {
            // Two terminals of the same name whose IN input shows 50 give 50 visitors and not 100.
            // Each of the two doors still shows its own 50, so the doors' sums may exceed the
            // visitors.
            const QString key = inputKey(link.name, input.name);
            if (!counted.contains(key) && station.directions.sign(link.name, input.name) > 0)
                visitors += input.dayTotal;
            counted.insert(key);
        }
    }
    // The shop's part is taken from occupancy(), so the live page and the entrance displays follow
    // the same rule for its limit and level.
    QJsonObject result{{QStringLiteral("time"), station.takenAt.toString(Qt::ISODate)},
                       {QStringLiteral("visitors"), QJsonObject{{QStringLiteral("today"), visitors},
                                                                {QStringLiteral("lastYear"), lastYearValue(lastYear)}}},
                       {QStringLiteral("doors"), doors},
                       {QStringLiteral("shop"), occupancy(station).value(QStringLiteral("shop"))},
                       {QStringLiteral("floors"), floors(station)}};
    // Using the time of the snapshot lets the hours end at the moment given in "time". The rows
    // are read once here and serve both the hours and the corrected totals.
    const TodayRows today = readToday(station, counts, station.takenAt);
    addHours(result, station, today);
    result.insert(QStringLiteral("corrected"), correctedTotals(station, today, counts.factors()));
    return result;
}

QJsonObject occupancy(const StationSnapshot& station)
{
    qint64 people = 0;
    int capacity = 0;
    // Starts false without floors, since otherwise a shop with none would pass as one where every
    // floor has a limit.
    bool everyFloorLimited = !station.floors.isEmpty();
    // Capacities of 50, 0 and 30 add up to 80, but the floor with 0 has no limit, so the shop gets
    // 0 as well.
    for (const StationSnapshot::Floor& floor : station.floors) {
        people += floor.occupancy;
        capacity += floor.capacity;
        everyFloorLimited = everyFloorLimited && floor.capacity > 0;
    }
    // The shop has a limit only where every floor has one; its occupancy is unknown until the
    // floors' terminals are read.
    const int shopCapacity = everyFloorLimited ? capacity : 0;
    const QJsonObject shop{{QStringLiteral("name"), QStringLiteral("Geschäft")},
                           {QStringLiteral("occupancy"), station.floors.isEmpty() ? QJsonValue() : QJsonValue(people)},
                           {QStringLiteral("capacity"), shopCapacity},
                           {QStringLiteral("level"), levelName(levelOf(people, shopCapacity))}};
    // "floorCounting" goes by the configured count and not by the list, so a client can tell
    // floors that are switched off from floors whose figures have not arrived yet.
    return {{QStringLiteral("time"), station.takenAt.toString(Qt::ISODate)},
            {QStringLiteral("floorCounting"), station.floorCount > 0},
            {QStringLiteral("shop"), shop},
            {QStringLiteral("floors"), floors(station)}};
}

// The text format wants all samples of a metric together after its description. So each metric
// calls family() first and then walks through all terminals or floors, instead of writing
// everything about one terminal at once.
QByteArray metrics(const StationSnapshot& station)
{
    MetricsText out;
    // The terminal's and the input's numbers keep the series apart where names repeat: the
    // settings let two terminals, or two inputs of one, carry the same name.
    const auto eachInput = [&](const char* name, const auto& value) {
        for (const StationSnapshot::Terminal& link : station.terminals) {
            for (size_t k = 0; k < link.inputs.size(); ++k)
                out.sample(name,
                           {{"index", QString::number(link.index)},
                            {"terminal", link.name},
                            {"input", link.inputs[k].name},
                            {"input_index", QString::number(k)}},
                           value(link.inputs[k]));
        }
    };
    // The value is optional: a terminal without one gets no sample at all. The test asks whether
    // there is a value, so a value of 0 is still written.
    const auto eachTerminal = [&](const char* name, const auto& value) {
        for (const StationSnapshot::Terminal& link : station.terminals) {
            if (const auto v = value(link))
                out.sample(name,
                           {{"index", QString::number(link.index)}, {"terminal", link.name}, {"address", link.address}},
                           *v);
        }
    };
    // The "floor" label counts from 1, like the field of that name in the JSON answers.
    const auto eachFloor = [&](const char* name, const auto& value) {
        for (int f = 0; f < station.floors.size(); ++f)
            out.sample(name, {{"floor", QString::number(f + 1)}, {"name", floorName(f)}},
                       double(value(station.floors[f])));
    };
    const StationSnapshot::Counters& counters = station.counters;

    out.family("tallero_passages_today", "gauge", "Passages counted on the current counting day.");
    eachInput("tallero_passages_today", [](const StationSnapshot::Input& input) { return double(input.dayTotal); });
    out.family("tallero_terminal_up", "gauge", "1 while both connections to the terminal are established.");
    eachTerminal("tallero_terminal_up",
                 [](const StationSnapshot::Terminal& link) { return std::optional<double>(link.online ? 1 : 0); });
    out.family("tallero_last_answer_age_seconds", "gauge", "Seconds since the terminal last answered.");
    // Taken once so that all ages refer to the same moment. It is the time of the answer and not
    // of the snapshot, so an age also includes how old the snapshot is: last seen at 10:00:00 and
    // asked at 10:00:02.5 gives 2.5.
    const QDateTime now = Clock::now();
    eachTerminal("tallero_last_answer_age_seconds", [&now](const StationSnapshot::Terminal& link) {
        return link.lastSeen.isValid() ? std::optional<double>(link.lastSeen.msecsTo(now) / 1000.0) : std::nullopt;
    });
    out.family("tallero_terminal_offline_seconds", "gauge",
               "Seconds since the terminal stopped counting; 0 while it counts or was disconnected on purpose.");
    // Here an invalid time gives 0 and not a missing sample, unlike the age above: not being
    // offline is a known state, while a terminal never heard from has no age.
    eachTerminal("tallero_terminal_offline_seconds", [&now](const StationSnapshot::Terminal& link) {
        return std::optional<double>(link.offlineSince.isValid() ? link.offlineSince.msecsTo(now) / 1000.0 : 0.0);
    });
    out.family("tallero_sabotage_active", "gauge", "1 while a sabotage attempt on the input lasts.");
    eachInput("tallero_sabotage_active",
              [](const StationSnapshot::Input& input) { return input.sabotage ? 1.0 : 0.0; });
    out.family("tallero_floor_occupancy", "gauge", "People on the floor now, as the station shows them.");
    eachFloor("tallero_floor_occupancy", [](const StationSnapshot::Floor& floor) { return floor.occupancy; });
    out.family("tallero_floor_capacity", "gauge", "People the floor may hold; 0 means no limit.");
    eachFloor("tallero_floor_capacity", [](const StationSnapshot::Floor& floor) { return floor.capacity; });
    // The counters begin at 0 with each start of the program, which Prometheus expects of a
    // counter and allows for in its rates.
    out.family("tallero_offline_lines_booked_total", "counter", "Offline log records booked since the start.");
    out.sample("tallero_offline_lines_booked_total", {}, double(counters.offlineLinesBooked));
    out.family("tallero_database_errors_total", "counter", "Failed database statements since the start.");
    out.sample("tallero_database_errors_total", {}, double(counters.databaseErrors));
    out.family("tallero_passages_waiting", "gauge", "Passages counted and not yet written to the database.");
    out.sample("tallero_passages_waiting", {}, double(counters.passagesWaiting));
    out.family("tallero_database_write_failures_total", "counter",
               "Attempts to write waiting passages that failed since the start (a lock held by others, a full disk).");
    out.sample("tallero_database_write_failures_total", {}, double(counters.failedWrites));
    // The family is described even when the event has not happened, but then without a sample; a 0
    // would read as a time in 1970. Milliseconds become seconds with a fraction.
    const auto timestamp = [&](const char* name, const char* help, const QDateTime& time) {
        out.family(name, "gauge", help);
        if (time.isValid())
            out.sample(name, {}, double(time.toMSecsSinceEpoch()) / 1000.0);
    };
    timestamp("tallero_last_backup_timestamp_seconds", "When the newest checked copy of the database was taken.",
              counters.lastBackup);
    timestamp("tallero_last_upload_timestamp_seconds", "When the central server last confirmed an upload.",
              counters.lastUpload);
    // Both channels are written even at 0, so the series exist before the first message.
    const auto perChannel = [&](const char* name, const char* help, qint64 mail, qint64 webhook) {
        out.family(name, "counter", help);
        out.sample(name, {{"channel", QStringLiteral("email")}}, double(mail));
        out.sample(name, {{"channel", QStringLiteral("webhook")}}, double(webhook));
    };
    perChannel("tallero_alerts_sent_total", "Alert messages sent since the start.", counters.alerts.mailSent,
               counters.alerts.webhookSent);
    perChannel("tallero_alerts_failed_total", "Attempts to send an alert message that failed since the start.",
               counters.alerts.mailFailed, counters.alerts.webhookFailed);
    out.family("tallero_build_info", "gauge", "The program's version; always 1.");
    // The version is carried by the label, as a sample's value can only be a number.
    out.sample("tallero_build_info", {{"version", programVersion()}}, 1);
    out.family("process_start_time_seconds", "gauge", "Start time of the process since the Unix epoch in seconds.");
    out.sample("process_start_time_seconds", {}, double(processStartMs) / 1000.0);
    return out.text();
}

} // namespace StatusReport
