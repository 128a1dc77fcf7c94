#pragma once

#include <QtGlobal>

#include <array>
#include <vector>

// Pairs the rising edges of the two beams of each door (inputs 0/1 and 2/3) with the time as an
// argument. With default options it counts as the station does: a rise counts when the partner
// input rose first within the window. Two refinements, off by default, need nothing new from the
// terminals and leave passages the polls resolve cleanly as they were.
class PairingRule {
public:
    struct Options {
        int windowMs = 500;
        // The waiting flag does not run out while the beam that set it stays covered: someone who
        // halts in the first beam is still counted when they walk on.
        bool holdWhileCovered = false;
        // Both beams of a door seen rising in the same report: the beam that clears first was the
        // one entered first, so the count waits for the first beam to clear.
        bool orderByClearing = false;
    };

    PairingRule();
    explicit PairingRule(const Options& options);

    // One state report (bit k = input k covered) at nowMs; the inputs counted, in order.
    std::vector<int> report(quint8 bits, qint64 nowMs);

private:
    void expire(int pair, qint64 nowMs);
    bool resolveTie(int pair, const std::array<int, 4>& state, std::vector<int>& counted);
    bool startsTie(int pair, const std::array<int, 4>& state) const;
    void evaluate(int k, int value, qint64 nowMs, std::vector<int>& counted);

    Options m_options;
    std::array<int, 4> m_last{};
    std::array<bool, 4> m_waiting{};
    std::array<qint64, 2> m_resetAt{-1, -1};
    std::array<bool, 2> m_tied{};
};
