/*
 * Tries steps of 1, 2, 5, 10, 20 and so on until eight or fewer reach the largest value.
 */
#include "core/evaluation/ValueScale.h"

#include <algorithm>

namespace {
constexpr qint64 mostSteps = 8;
} // namespace

ValueScale valueScale(qint64 largest)
{
    const qint64 top = std::max<qint64>(1, largest);
    // 37 takes eight steps of 5: max 40, nine ticks.
    for (qint64 power = 1;; power *= 10) {
        for (qint64 factor : {1, 2, 5}) {
            const qint64 step = factor * power;
            const qint64 steps = (top + step - 1) / step;
            if (steps <= mostSteps)
                return ValueScale{steps * step, static_cast<int>(steps) + 1};
        }
    }
}
