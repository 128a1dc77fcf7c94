/*
 * Works out input states from the clock alone: no rise is stored, so stateAt can be asked about
 * any moment. The constructor fixes one period for all inputs and draws each phase from the seed;
 * setWindow has to come first, because stateAt and generated both measure from its start.
 */
#include "bench/counting/peer/DoorTimeline.h"

#include <random>

DoorTimeline::DoorTimeline(int terminals, double passagesPerSecond, uint32_t seed) : m_terminals(terminals)
{
    const int inputs = terminals * inputsPerTerminal;
    // 51 terminals have 204 inputs; at 150 passages per second the period is 1360000 us.
    if (passagesPerSecond > 0)
        m_periodUs = int64_t(1e6 * inputs / passagesPerSecond);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> phase(0, m_periodUs > 0 ? m_periodUs - 1 : 0);
    for (int i = 0; i < inputs; ++i)
        m_phaseUs.push_back(phase(random));
}

void DoorTimeline::setWindow(int64_t startUs, int64_t endUs)
{
    m_startUs = startUs;
    m_endUs = endUs;
}

bool DoorTimeline::coveredAt(int input, int64_t nowUs) const
{
    const int64_t first = m_startUs + m_phaseUs[size_t(input)];
    if (m_periodUs == 0 || nowUs < first)
        return false;
    const int64_t rise = first + (nowUs - first) / m_periodUs * m_periodUs;
    return rise < m_endUs && nowUs - rise < coverUs();
}

uint8_t DoorTimeline::stateAt(int terminal, int64_t nowUs) const
{
    uint8_t bits = 0;
    for (int k = 0; k < inputsPerTerminal; ++k) {
        if (coveredAt(terminal * inputsPerTerminal + k, nowUs))
            bits = uint8_t(bits | (1u << k));
    }
    return bits;
}

int64_t DoorTimeline::generated() const
{
    if (m_periodUs == 0)
        return 0;
    int64_t total = 0;
    for (const int64_t phase : m_phaseUs) {
        const int64_t span = m_endUs - m_startUs - phase;
        // Rounds up to count the rise at the phase itself: span 2500, period 1000 gives 3.
        if (span > 0)
            total += (span + m_periodUs - 1) / m_periodUs;
    }
    return total;
}
