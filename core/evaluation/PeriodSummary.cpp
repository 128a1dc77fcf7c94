/*
 * Works out visitors, doors, a weekday and hour grid, and floor peaks from the hour counts of a
 * period, and the visitors of the period a year earlier. summarizePeriod reads both periods first
 * and computes nothing if either read fails. addVisitors then fills the totals and the grid, from
 * which the PeriodSummary methods derive averages, peaks and hour bounds on each call. floorPeaks
 * replays the same counts in time order, because occupancy depends on what came before.
 */
#include "core/evaluation/PeriodSummary.h"

#include "core/counting/CountingDay.h"
#include "core/counting/FloorTotals.h"
#include "core/evaluation/EvaluationRequest.h"
#include "core/evaluation/HourCounts.h"
#include "core/settings/IniFile.h"
#include "core/settings/StationSettings.h"
#include "core/support/DateValues.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>

namespace {

bool isEntrance(const BalanceDirections& directions, const HourCount& count)
{
    return directions.sign(count.terminal, count.input) > 0;
}

void addVisitors(const QVector<HourCount>& counts, const BalanceDirections& directions, PeriodSummary* summary)
{
    // Maps the case-folded terminal name to its place in doors, so "Nord" and "NORD" are one door,
    // spelled as in the first row met. The places hold only until the list is sorted below.
    QHash<QString, int> doorIndex;
    QSet<qint64> openDays;
    for (const HourCount& count : counts) {
        // Stands before the entrance check, so a day with nothing but exits is an opening day too.
        // The set lets a day of many rows count once.
        if (count.count > 0 && !openDays.contains(count.day.toJulianDay())) {
            openDays.insert(count.day.toJulianDay());
            ++summary->openingDaysPerWeekday[size_t(count.day.dayOfWeek() - 1)];
        }
        if (!isEntrance(directions, count))
            continue;
        summary->visitors += count.count;
        summary->heat[size_t(count.day.dayOfWeek() - 1)][size_t(count.hour)] += count.count;
        const QString key = count.terminal.toCaseFolded();
        if (!doorIndex.contains(key)) {
            doorIndex.insert(key, int(summary->doors.size()));
            summary->doors.append(DoorShare{count.terminal, 0});
        }
        summary->doors[doorIndex.value(key)].visitors += count.count;
    }
    summary->openingDays = int(openDays.size());
    summary->doors.erase(std::remove_if(summary->doors.begin(), summary->doors.end(),
                                        [](const DoorShare& door) { return door.visitors <= 0; }),
                         summary->doors.end());
    // Equal doors go by name, so that their order does not hang on the order of the rows.
    std::stable_sort(summary->doors.begin(), summary->doors.end(), [](const DoorShare& a, const DoorShare& b) {
        return a.visitors != b.visitors ? a.visitors > b.visitors : a.door.toCaseFolded() < b.door.toCaseFolded();
    });
}

QVector<FloorPeak> floorPeaks(const StationSettings& settings, const QVector<HourCount>& counts)
{
    if (!settings.floors().enabled)
        return {};
    const FloorMembership membership = floorMembership(settings);
    const int floors = std::clamp<int>(settings.floors().count, 0, maxFloors);
    QVector<FloorPeak> peaks;
    // A peak starts at 0 with an invalid day and is replaced by a greater value only. A floor that
    // never rises above 0 therefore keeps the invalid day, and of equal peaks the earliest stays.
    for (int f = 1; f <= floors; ++f)
        peaks.append(FloorPeak{f, 0, QDate(), 0});
    QMap<qint64, QVector<const HourCount*>> byHour;
    // The key grows with time: hour 23 of day D is D * 24 + 23, and hour 0 of the next day is one
    // more. The map keeps pointers into counts, which must not change while it is in use.
    for (const HourCount& count : counts)
        byHour[count.day.toJulianDay() * summaryHours + count.hour].append(&count);
    InputDayTotals totals(settings);
    QDate countingDay;
    for (auto hour = byHour.cbegin(); hour != byHour.cend(); ++hour) {
        const HourCount& first = *hour.value().constFirst();
        const QDate day = countingDayOf(settings, first);
        // On the first hour countingDay is still invalid, so the days differ and the clear meets
        // empty totals. Without the daily reset the sums run on.
        if (day != countingDay && settings.floors().resetAtDayStart)
            totals.clear();
        countingDay = day;
        // All rows of the hour go in before the floors are worked out; otherwise entries without
        // the exits of the same hour could pass for a peak.
        for (const HourCount* count : hour.value())
            totals.add(*count);
        const std::vector<qint64> people =
            floorTotals(settings, membership, [&totals](int j, int k) { return totals.total(j, k); });
        for (int f = 0; f < floors; ++f) {
            if (people[size_t(f)] > peaks[f].people)
                peaks[f] = FloorPeak{f + 1, people[size_t(f)], first.day, first.hour};
        }
    }
    return peaks;
}

} // namespace

double PeriodSummary::averagePerOpeningDay() const
{
    return openingDays > 0 ? double(visitors) / openingDays : 0.0;
}

std::optional<double> PeriodSummary::changePercent() const
{
    if (!comparisonVisitors || *comparisonVisitors <= 0)
        return std::nullopt;
    // 120 visitors against 100 give 20, and 80 against 100 give -20.
    return (double(visitors) - double(*comparisonVisitors)) * 100.0 / double(*comparisonVisitors);
}

qint64 PeriodSummary::hourVisitors(int hour) const
{
    qint64 sum = 0;
    for (const auto& weekday : heat)
        sum += weekday[size_t(hour)];
    return sum;
}

std::optional<int> PeriodSummary::peakHour() const
{
    std::optional<int> peak;
    for (int hour = 0; hour < summaryHours; ++hour) {
        // Compares against 0 until a peak is found, so an hour without visitors cannot become one.
        if (hourVisitors(hour) > (peak ? hourVisitors(*peak) : 0))
            peak = hour;
    }
    return peak;
}

// The weekday must be 1 to 7, as it is an index less one. 300 visitors on Mondays with 4 opening
// Mondays give 75; a weekday that was never open gives 0.
double PeriodSummary::weekdayAverage(int weekday) const
{
    const size_t index = size_t(weekday - 1);
    const int days = openingDaysPerWeekday[index];
    if (days <= 0)
        return 0.0;
    qint64 sum = 0;
    for (qint64 value : heat[index])
        sum += value;
    return double(sum) / days;
}

std::optional<int> PeriodSummary::busiestWeekday() const
{
    std::optional<int> busiest;
    for (int weekday = 1; weekday <= summaryWeekdays; ++weekday) {
        if (weekdayAverage(weekday) > (busiest ? weekdayAverage(*busiest) : 0.0))
            busiest = weekday;
    }
    return busiest;
}

qint64 PeriodSummary::heatMaximum() const
{
    qint64 maximum = 0;
    for (const auto& weekday : heat)
        maximum = std::max(maximum, *std::max_element(weekday.cbegin(), weekday.cend()));
    return maximum;
}

std::optional<std::pair<int, int>> PeriodSummary::heatHours() const
{
    std::optional<std::pair<int, int>> hours;
    for (int hour = 0; hour < summaryHours; ++hour) {
        if (hourVisitors(hour) <= 0)
            continue;
        // The first hour is kept and the last moves on, so empty hours between are included:
        // visitors at 9 and 17 alone give 9 and 17.
        hours = std::pair<int, int>{hours ? hours->first : hour, hour};
    }
    return hours;
}

SummaryResult summarizePeriod(const QSqlDatabase& db, const EvaluationSource& source,
                              const BalanceDirections& directions, const StationSettings* floorSettings,
                              const QDate& from, const QDate& to)
{
    SummaryResult result;
    PeriodSummary& summary = result.summary;
    summary.from = from;
    summary.to = to;
    EvaluationRequest comparison;
    comparison.from = from;
    comparison.to = to;
    comparison.comparison = Comparison::PreviousYear;
    const int shift = comparisonShiftDays(comparison);
    // Both ends move by the same number of days, which keeps the comparison as long as the period.
    summary.comparisonFrom = from.addDays(-shift);
    summary.comparisonTo = to.addDays(-shift);
    QVector<HourCount> counts;
    QVector<HourCount> earlier;
    // Read per hour, the default: with PerDay the whole grid would fall into hour 0 and the floors
    // would see one step a day.
    result.failure = readHourCounts(db, source, from, to, &counts);
    if (!result.failure)
        result.failure = readHourCounts(db, source, summary.comparisonFrom, summary.comparisonTo, &earlier);
    if (result.failure)
        return result;
    addVisitors(counts, directions, &summary);
    if (!earlier.isEmpty()) {
        // Rows without any entrance give 0 here, which is not the same as no value; changePercent
        // has no result for either.
        summary.comparisonVisitors = 0;
        for (const HourCount& count : earlier)
            *summary.comparisonVisitors += isEntrance(directions, count) ? count.count : 0;
    }
    if (floorSettings)
        summary.floors = floorPeaks(*floorSettings, counts);
    return result;
}

SummaryResult summarizePeriod(const QSqlDatabase& db, const EvaluationSource& source, const QDate& from,
                              const QDate& to)
{
    const BalanceDirections directions = BalanceDirections::forSource(source);
    if (source.isCentral())
        return summarizePeriod(db, source, directions, nullptr, from, to);
    const StationSettings settings(settingsFile());
    return summarizePeriod(db, source, directions, &settings, from, to);
}
