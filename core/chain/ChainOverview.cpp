/*
 * Ranks stores by sorting index lists rather than the stores, so the vector keeps its order and
 * only the two rank fields change.
 */
#include "core/chain/ChainOverview.h"

#include "core/counting/InputDirection.h"

#include <algorithm>
#include <numeric>

int ChainOverview::Store::terminalsDown() const
{
    // Whatever is not exactly "online" counts as down, an empty or unknown state included.
    return int(std::count_if(terminals.cbegin(), terminals.cend(),
                             [](const Terminal& terminal) { return terminal.state != QLatin1String("online"); }));
}

bool countsEntrances(const QString& input)
{
    return balanceSign(InputDirection::ByName, input) > 0;
}

namespace {

template <typename Before> QVector<int> orderBy(const QVector<ChainOverview::Store>& stores, Before before)
{
    // Holds store indices: order[0] is the index of the store in first place.
    QVector<int> order(stores.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return before(stores[a], stores[b]); });
    return order;
}

} // namespace

void rankStores(QVector<ChainOverview::Store>& stores)
{
    const QVector<int> byVisitors = orderBy(stores, [](const ChainOverview::Store& a, const ChainOverview::Store& b) {
        return a.visitorsToday > b.visitorsToday;
    });
    const QVector<int> byChange = orderBy(stores, [](const ChainOverview::Store& a, const ChainOverview::Store& b) {
        // With only one change known, that store goes first; with neither known, both tests give
        // false and the pair counts as equal.
        if (a.changePercent.has_value() != b.changePercent.has_value())
            return a.changePercent.has_value();
        return a.changePercent.has_value() && *a.changePercent > *b.changePercent;
    });
    // Visitors 5, 9, 9 give the order 1, 2, 0 and so the ranks 3, 1, 2: equal stores still get
    // different places.
    for (int place = 0; place < stores.size(); ++place) {
        stores[byVisitors[place]].rankByVisitors = place + 1;
        stores[byChange[place]].rankByChange = place + 1;
    }
}
