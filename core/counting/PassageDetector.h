#pragma once

#include <QtGlobal>
#include <array>

// Turns reported input states into passages: a rising edge counts at once for independent
// inputs, or when the partner input of its direction pair rose first within the reset time.
// Time is given with every report (milliseconds of the clock), so tests step it.
class PassageDetector {
public:
    static constexpr int resetIntervalMs = 500;

    struct Outcome {
        bool risingEdge = false;
        bool counted = false;
    };
    // Evaluates one state report of input k at nowMs. Edges seen while not connected are
    // followed but never counted, so connecting causes no late count.
    Outcome evaluate(int k, int value, bool connected, bool independent, qint64 nowMs);

    bool waitingForInverse(int k, qint64 nowMs) const;

private:
    void forgetExpiredWait(qint64 nowMs);

    std::array<int, 4> m_lastState{};
    std::array<bool, 4> m_waitForInverse{};
    // When the first edge of the pair being waited for was seen.
    qint64 m_firstEdgeMs = 0;
};
