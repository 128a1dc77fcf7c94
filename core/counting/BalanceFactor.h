#pragma once

#include "core/counting/InputDirection.h"

#include <QDate>
#include <map>
#include <optional>
#include <vector>

// The automatic balance ("ausgeglichen"): light beams miss entrances and exits at different
// rates, so entrances minus exits drifts over a day. The factor scales the exits, always the
// exits, so that the closed days before today would have ended at 0; the entrances (the
// visitors) stay as counted. It is the ratio of the summed entrances to the summed exits of the
// last closedDays days before today that count, each group (a floor, or the whole shop) on its
// own. A day counts for a group when both its entrances and its exits reach minimumPassages and
// neither is more than twice the other (a door that did not count for part of the day); without
// minimumDays such days there is no factor. The hour rows are read lookbackDays back.
struct BalanceFactor {
    static constexpr int closedDays = 28;
    static constexpr int minimumDays = 7;
    static constexpr qint64 minimumPassages = 20;
    static constexpr int lookbackDays = 120;

    double factor = 1.0; // what each exit counts for
    int days = 0;        // the days it was estimated from

    // Entrances minus the scaled exits, to the nearest whole person.
    qint64 balance(const PassageCounts& passages) const;

    // A day's passages per group, by the day they were counted on.
    using Days = std::map<QDate, std::vector<PassageCounts>>;
    // Each group's factor from the days before today; none for a group without enough days.
    static std::vector<std::optional<BalanceFactor>> estimate(const Days& days, int groups, const QDate& today);
};

// One factor per group, none where there is none.
using BalanceFactors = std::vector<std::optional<BalanceFactor>>;
