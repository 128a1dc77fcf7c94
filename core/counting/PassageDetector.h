#pragma once

#include "core/counting/BeamSequenceDecoder.h"

#include <QtGlobal>

#include <array>
#include <vector>

// Turns reported input states into passages: a rising edge counts at once for independent
// inputs. Direction pairs count by one of two methods: by edges, when the partner input of its
// direction pair rose first within the reset time (one reset time serves all four inputs,
// restarted by every first edge); or by the sequence of each door's beam states
// (BeamSequenceDecoder). Time is given with every report (milliseconds of the clock), so tests
// and simulations step it.
class PassageDetector {
public:
    static constexpr int resetIntervalMs = 500;

    enum class Method { Edges, Sequence };

    struct Options {
        Method method = Method::Edges;
        // The refinements and the window belong to the edge method.
        int windowMs = resetIntervalMs;
        // The waiting flag does not run out while the beam that set it stays covered: someone who
        // halts in the first beam is still counted when they walk on.
        bool holdWhileCovered = false;
        // Both beams of a door seen rising in the same report: the beam that clears first was the
        // one entered first, so the count waits for the first beam to clear.
        bool orderByClearing = false;
    };

    struct Outcome {
        bool risingEdge = false;
        // Passages booked on the input by this report; the sequence method may find several.
        int passages = 0;
    };
    using States = std::array<int, 4>;
    using Outcomes = std::array<Outcome, 4>;

    PassageDetector();
    explicit PassageDetector(const Options& options);

    const Options& options() const;
    void setOptions(const Options& options);

    // Evaluates one state report of input k at nowMs. Edges seen while not connected are
    // followed but never counted, so connecting causes no late count.
    Outcome evaluate(int k, int value, bool connected, bool independent, qint64 nowMs);

    // Evaluates one report of all four inputs at nowMs: by edges input by input, except that a
    // tie of both beams of a door is held back while orderByClearing is on; or door by door.
    Outcomes report(const States& states, bool connected, bool independent, qint64 nowMs);

    // A report as the simulator and the benchmarks replay it (bit k = input k covered, connected,
    // paired inputs); the inputs counted, in order, an input once per passage.
    std::vector<int> countedInputs(quint8 bits, qint64 nowMs);

    bool waitingForInverse(int k, qint64 nowMs) const;

private:
    Outcomes reportSequences(const States& states, bool connected, qint64 nowMs);
    void forgetExpiredWait(qint64 nowMs);
    void holdWhileCovered(int k, int value, qint64 nowMs);
    bool startsTie(int pair, const States& states, bool connected, bool independent) const;
    bool resolveTie(int pair, const States& states, bool connected, Outcomes& outcomes);

    Options m_options;
    std::array<int, 4> m_lastState{};
    std::array<bool, 4> m_waitForInverse{};
    // When the first edge of the pair being waited for was seen (or the beam last seen covered).
    qint64 m_firstEdgeMs = 0;
    // Per door: both beams rose in one report and neither has cleared yet.
    std::array<bool, 2> m_tied{};
    std::array<BeamSequenceDecoder, 2> m_doors;
};
