/*
 * Stores for each beam the stretches of time in which it is covered and works out which input bits
 * are set at a moment. Covers can be added in any order, but finish() must sort and join them
 * before covered() or inputBits() is used, because the lookup is a binary search.
 */
#include "tools/terminal-sim/BeamTimeline.h"

#include <algorithm>

void BeamTimeline::addCover(Beam beam, double startMs, double endMs)
{
    // Empty or reversed stretches are dropped, so every stored cover has a positive length.
    if (endMs > startMs)
        m_covers[beam].push_back({startMs, endMs});
}

void BeamTimeline::finish()
{
    for (auto& covers : m_covers) {
        std::sort(covers.begin(), covers.end(),
                  [](const Interval& a, const Interval& b) { return a.startMs < b.startMs; });
        std::vector<Interval> joined;
        for (const Interval& cover : covers) {
            // Covers 0 to 10, 5 to 8 and 10 to 12 become one from 0 to 12. The maximum keeps the
            // end at 10 when the shorter one lies inside.
            if (!joined.empty() && cover.startMs <= joined.back().endMs)
                joined.back().endMs = std::max(joined.back().endMs, cover.endMs);
            else
                joined.push_back(cover);
        }
        covers = std::move(joined);
    }
}

bool BeamTimeline::covered(Beam beam, double atMs) const
{
    const auto& covers = m_covers[beam];
    // The last cover that starts at or before the moment.
    auto after = std::upper_bound(covers.begin(), covers.end(), atMs,
                                  [](double at, const Interval& cover) { return at < cover.startMs; });
    // The end is excluded: a cover from 0 to 10 includes 0 but not 10. If no cover has started
    // yet, the first test stops before std::prev() steps out of range.
    return after != covers.begin() && atMs < std::prev(after)->endMs;
}

const std::vector<BeamTimeline::Interval>& BeamTimeline::covers(Beam beam) const
{
    return m_covers[beam];
}

quint8 BeamTimeline::inputBits(double atMs, int pair) const
{
    // For pair 1 the inner beam is bit 2 and the outer bit 3, so both covered gives 0x0C.
    const int inner = 2 * pair;
    quint8 bits = 0;
    if (covered(Inner, atMs))
        bits |= quint8(1u << inner);
    if (covered(Outer, atMs))
        bits |= quint8(1u << (inner + 1));
    return bits;
}

std::vector<double> BeamTimeline::changeTimes() const
{
    std::vector<double> times;
    for (const auto& covers : m_covers) {
        for (const Interval& cover : covers) {
            times.push_back(cover.startMs);
            times.push_back(cover.endMs);
        }
    }
    // Times are not made unique: if both beams change at the same moment, it appears twice.
    std::sort(times.begin(), times.end());
    return times;
}

double BeamTimeline::endMs() const
{
    // Without any covers the result is 0.
    double end = 0;
    for (const auto& covers : m_covers) {
        for (const Interval& cover : covers)
            end = std::max(end, cover.endMs);
    }
    return end;
}
