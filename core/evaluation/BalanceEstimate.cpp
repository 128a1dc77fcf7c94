/*
 * Reads the hour rows of the lookback period, sums them into passages per day and hands those days
 * to BalanceFactor::estimate. The shop estimate signs each row by its direction and treats the
 * shop as a single floor; the floor estimate first groups rows by counting day and totals them per
 * input. Both leave today out of the sums and return early with the failure set when reading
 * fails.
 */
#include "core/evaluation/BalanceEstimate.h"

#include "core/counting/FloorTotals.h"
#include "core/evaluation/HourCounts.h"
#include "core/settings/StationSettings.h"

#include <QMap>
#include <algorithm>

namespace {

QDate firstDayRead(const QDate& today)
{
    return today.addDays(-BalanceFactor::lookbackDays);
}

} // namespace

ShopBalanceResult estimateShopBalance(const QSqlDatabase& db, const EvaluationSource& source,
                                      const BalanceDirections& directions, const QDate& today)
{
    ShopBalanceResult result;
    QVector<HourCount> counts;
    if ((result.failure =
             readHourCounts(db, source, firstDayRead(today), today.addDays(-1), &counts, CountResolution::PerDay)))
        return result;
    BalanceFactor::Days days;
    for (const HourCount& count : counts) {
        std::vector<PassageCounts>& day = days[count.day];
        // One element stands for the whole shop, matching the floor count of 1 passed to
        // estimate() below. Further rows of the same day find it in place and add to it.
        day.resize(1);
        day[0].add(directions.sign(count.terminal, count.input), count.count);
    }
    result.factor = BalanceFactor::estimate(days, 1, today)[0];
    return result;
}

FloorBalanceResult estimateFloorBalance(const QSqlDatabase& db, const StationSettings& settings, const QDate& today)
{
    FloorBalanceResult result;
    const FloorMembership membership = floorMembership(settings);
    const int floors = settings.floors().enabled ? std::clamp<int>(settings.floors().count, 0, maxFloors) : 0;
    if (floors == 0)
        return result;
    QVector<HourCount> counts;
    // A counting day past midnight ends on the calendar day after it; only then do the hours matter.
    const CountResolution resolution =
        settings.countingDay().spansMidnight() ? CountResolution::PerHour : CountResolution::PerDay;
    // Unlike the shop estimate this reads today's rows too: when counting days span midnight, the
    // early hours dated today can still belong to yesterday's counting day. The check against
    // today below drops the rest.
    if ((result.failure =
             readHourCounts(db, EvaluationSource::local(), firstDayRead(today), today, &counts, resolution)))
        return result;
    // The pointers refer to elements of counts, which must not grow or be changed until the loops
    // are done.
    QMap<QDate, QVector<const HourCount*>> byCountingDay;
    for (const HourCount& count : counts) {
        const QDate day = countingDayOf(settings, count);
        if (day < today)
            byCountingDay[day].append(&count);
    }
    BalanceFactor::Days days;
    InputDayTotals totals(settings);
    for (auto day = byCountingDay.cbegin(); day != byCountingDay.cend(); ++day) {
        // One totals object serves all days, so it has to be emptied before each, or earlier days
        // would be counted again.
        totals.clear();
        for (const HourCount* count : day.value())
            totals.add(*count);
        days[day.key()] = floorPassages(settings, membership, [&totals](int j, int k) { return totals.total(j, k); });
    }
    result.factors = BalanceFactor::estimate(days, floors, today);
    return result;
}
