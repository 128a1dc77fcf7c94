#include "core/counting/BalanceFactor.h"

#include <cmath>

namespace {

// Both directions counted enough, and neither twice the other: a door that stood still for part
// of the day would make the day's ratio say more about the outage than about the beams.
bool dayCounts(const PassageCounts& day)
{
    return day.entrances >= BalanceFactor::minimumPassages && day.exits >= BalanceFactor::minimumPassages &&
           day.entrances <= 2 * day.exits && day.exits <= 2 * day.entrances;
}

std::optional<BalanceFactor> estimateGroup(const BalanceFactor::Days& days, size_t group, const QDate& today)
{
    PassageCounts sum;
    int used = 0;
    for (auto day = days.crbegin(); day != days.crend() && used < BalanceFactor::closedDays; ++day) {
        if (day->first >= today || group >= day->second.size() || !dayCounts(day->second[group]))
            continue;
        sum.entrances += day->second[group].entrances;
        sum.exits += day->second[group].exits;
        ++used;
    }
    if (used < BalanceFactor::minimumDays)
        return std::nullopt;
    return BalanceFactor{double(sum.entrances) / double(sum.exits), used};
}

} // namespace

qint64 BalanceFactor::balance(const PassageCounts& passages) const
{
    return passages.entrances - std::llround(factor * double(passages.exits));
}

std::vector<std::optional<BalanceFactor>> BalanceFactor::estimate(const Days& days, int groups, const QDate& today)
{
    std::vector<std::optional<BalanceFactor>> factors;
    for (int group = 0; group < groups; ++group)
        factors.push_back(estimateGroup(days, size_t(group), today));
    return factors;
}
