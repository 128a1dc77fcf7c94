#pragma once

#include <QtGlobal>

#include <array>

// What one person usually does at this door (how long they keep a beam covered, say), learned
// from the door's clean single passages: the median of the last samples, so that the odd pair
// walking close behind or a slow walker among them does not move it. Until enough passages were
// seen, a default.
class CoverTimeLearner {
public:
    static constexpr int samplesKept = 31;
    static constexpr int samplesNeeded = 7;

    explicit CoverTimeLearner(double defaultValue) : m_default(defaultValue) {}
    void add(double sample);
    double typical() const;

private:
    std::array<double, samplesKept> m_samples{};
    int m_count = 0;
    int m_next = 0;
    double m_default;
};
