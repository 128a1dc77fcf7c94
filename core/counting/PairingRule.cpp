/*
 * Turns reports of four beam states into counted inputs, each door with its own waiting flags and
 * deadline. For each door a report first drops an expired wait, then settles a running tie, then
 * looks for a new one, and only then evaluates single edges. m_last follows the beams, so an
 * unchanged state is not taken for a new edge.
 */
#include "core/counting/PairingRule.h"

#include "core/counting/TerminalProtocol.h"

PairingRule::PairingRule() : PairingRule(Options{}) {}

PairingRule::PairingRule(const Options& options) : m_options(options) {}

std::vector<int> PairingRule::report(quint8 bits, qint64 nowMs)
{
    std::array<int, 4> state{};
    for (int k = 0; k < 4; ++k)
        state[k] = (bits >> k) & 1;
    std::vector<int> counted;
    for (int pair = 0; pair < 2; ++pair) {
        expire(pair, nowMs);
        if (resolveTie(pair, state, counted))
            continue;
        if (startsTie(pair, state)) {
            m_tied[pair] = true;
            m_last[2 * pair] = m_last[2 * pair + 1] = 1;
            continue;
        }
        for (const int k : {2 * pair, 2 * pair + 1})
            evaluate(k, state[k], nowMs, counted);
        if (m_options.holdWhileCovered) {
            for (const int k : {2 * pair, 2 * pair + 1}) {
                if (m_waiting[k] && state[TerminalProtocol::getInverseInput(k)] == 1)
                    m_resetAt[pair] = nowMs + m_options.windowMs;
            }
        }
    }
    return counted;
}

void PairingRule::expire(int pair, qint64 nowMs)
{
    // -1 means no deadline. With a window of 500 a rise at 1000 sets 1500: the partner counts at
    // 1499 but no longer at 1500.
    if (m_resetAt[pair] < 0 || nowMs < m_resetAt[pair])
        return;
    m_waiting[2 * pair] = m_waiting[2 * pair + 1] = false;
    m_resetAt[pair] = -1;
}

// A tie ends when a beam clears: the one still covered is the second beam and counts. When both
// clear together the order is unknown and the count goes where the plain rule puts it.
bool PairingRule::resolveTie(int pair, const std::array<int, 4>& state, std::vector<int>& counted)
{
    if (!m_tied[pair])
        return false;
    const int low = 2 * pair;
    const int high = low + 1;
    if (state[low] == 1 && state[high] == 1)
        return true;
    m_tied[pair] = false;
    counted.push_back(state[low] == 1 ? low : high);
    m_last[low] = state[low];
    m_last[high] = state[high];
    return true;
}

bool PairingRule::startsTie(int pair, const std::array<int, 4>& state) const
{
    const int low = 2 * pair;
    const int high = low + 1;
    // A set waiting flag already tells which beam came first, so no tie is needed.
    return m_options.orderByClearing && m_last[low] == 0 && m_last[high] == 0 && state[low] == 1 && state[high] == 1 &&
           !m_waiting[low] && !m_waiting[high];
}

void PairingRule::evaluate(int k, int value, qint64 nowMs, std::vector<int>& counted)
{
    if (value == m_last[k])
        return;
    m_last[k] = value;
    if (value != 1)
        return;
    const int pair = k / 2;
    // Input 0 rising sets the flag of input 1; input 1 rising then counts and clears it. At most
    // one flag of a door is set, since a rise with its own flag set counts instead of starting a
    // wait.
    if (m_waiting[k]) {
        counted.push_back(k);
        m_waiting[k] = false;
        m_resetAt[pair] = -1;
    } else {
        m_waiting[TerminalProtocol::getInverseInput(k)] = true;
        m_resetAt[pair] = nowMs + m_options.windowMs;
    }
}
