#pragma once

#include <cstdint>
#include <vector>

// The input states of every terminal over time. Each input rises once per period at a phase of
// its own and stays covered for half the period, so every state lasts as long as every other and
// a station sees each rise when no poll gap is longer than half a period. Rises happen only
// inside the generating window; a cover that began in it is completed after it.
class DoorTimeline {
public:
    static constexpr int inputsPerTerminal = 4;

    // passagesPerSecond over all inputs of all terminals; 0 keeps every input free.
    DoorTimeline(int terminals, double passagesPerSecond, uint32_t seed);

    void setWindow(int64_t startUs, int64_t endUs);
    uint8_t stateAt(int terminal, int64_t nowUs) const;
    // Rises in the whole window.
    int64_t generated() const;
    int64_t coverUs() const { return m_periodUs / 2; }

private:
    bool coveredAt(int input, int64_t nowUs) const;

    int m_terminals;
    int64_t m_periodUs = 0;
    std::vector<int64_t> m_phaseUs;
    int64_t m_startUs = 0;
    int64_t m_endUs = 0;
};
