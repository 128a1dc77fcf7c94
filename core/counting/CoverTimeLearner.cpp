/*
 * Keeps positive samples in a ring that overwrites the oldest, and answers their median once
 * enough are in.
 */
#include "core/counting/CoverTimeLearner.h"

#include <algorithm>

void CoverTimeLearner::add(double sample)
{
    if (sample <= 0)
        return;
    m_samples[m_next] = sample;
    m_next = (m_next + 1) % samplesKept;
    m_count = std::min(m_count + 1, samplesKept);
}

double CoverTimeLearner::typical() const
{
    if (m_count < samplesNeeded)
        return m_default;
    // A copy, since nth_element reorders and the ring relies on its order.
    std::array<double, samplesKept> sorted = m_samples;
    const auto end = sorted.begin() + m_count;
    const auto middle = sorted.begin() + m_count / 2;
    std::nth_element(sorted.begin(), middle, end);
    return *middle;
}
