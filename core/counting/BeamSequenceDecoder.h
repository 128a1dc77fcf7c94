#pragma once

#include "core/counting/CoverTimeLearner.h"

#include <QtGlobal>

#include <array>
#include <vector>

// Counts the passages of one door from the sequence of its two beams' states instead of pairing
// edges in a time window. A sequence runs from the first beam covered to both beams free again;
// it counts when it went from one beam to the other: coming in covers the outer beam (the high
// input) first and clears the inner one (the low input) last. A poll that skips the state with
// both covered changes nothing; a body shorter than the beams' distance leaves the door free for
// a moment between its two beams, which is bridged. A sequence that ends on the side it began
// counts nothing: someone turned back.
//
// How long a beam stayed covered, against the door's usual single-person cover time, tells how
// many people made a sequence: someone close behind, or someone coming the other way while the
// first is still in the beams, keeps a beam covered about twice as long. The first person of a
// sequence walks the way it began, the last the way it ended.
class BeamSequenceDecoder {
public:
    // A cover this many times the door's usual one, and this many times what the sequence's own
    // pace gives, holds two people; three times three, …
    static constexpr double stretchForTwo = 1.6;
    // A pace this far off the usual needs less stretch: someone coming the other way keeps both
    // beams covered, so the sequence's time with one beam covered is short.
    static constexpr double stretchForTwoAtFastPace = 1.2;
    static constexpr double fastPace = 2.0;
    // The longest a lone walker's cover looks against the usual one (the deepest, slowest body,
    // measured a poll too long).
    static constexpr double longestSingleStretch = 2.0;
    // … up to this many: longer is someone standing in the beam.
    static constexpr double haltStretch = 4.5;
    // Polls per usual cover needed to judge a cover's length.
    static constexpr double pollsPerCover = 3;
    // A cover this short beside another on the same beam is a body wavering at the beam.
    static constexpr double touchStretch = 0.34;
    // More covers of one beam in one sequence are a flickering beam, not people; it counts
    // nothing, and the sequence keeps no more of them.
    static constexpr size_t coversKept = 32;
    // Longest free moment between the two beams of one short body.
    static constexpr int bridgeMs = 500;
    // Until a door has shown its own: an adult 0.28 m deep at 1.3 m/s, beams 0.12 m apart.
    static constexpr double defaultCoverMs = 220;
    static constexpr double defaultCoverPerSingle = 1.2;

    struct Counts {
        int in = 0;  // coming in, booked on the low input
        int out = 0; // going out, booked on the high input
    };

    // One report of the door at nowMs. A sequence that saw a report while counting was off
    // counts nothing, so connecting causes no late count.
    Counts report(bool lowCovered, bool highCovered, qint64 nowMs, bool counting);

private:
    enum Side { Low = 0, High = 1, BothSides = 2 };
    enum Direction { In, Out, Unknown };

    struct Sequence {
        bool active = false;
        bool uncounted = false;
        bool flickering = false;
        qint64 startMs = 0;
        Side firstOn = BothSides;
        Side lastOn = BothSides;
        Side lastOff = BothSides;
        std::array<qint64, 2> coverStartMs{};
        // How long exactly one beam was covered: the time the bodies took to cross the beams' distance.
        double singleMs = 0;
        std::array<std::vector<double>, 2> coversMs;
    };
    // A sequence that covered only one beam: the first half of a short body, or a turn-back.
    struct HalfPassage {
        bool valid = false;
        bool uncounted = false;
        Side side = Low;
        qint64 endMs = 0;
        double coverMs = 0;
    };

    void begin(const std::array<bool, 2>& covered, qint64 nowMs, bool counting);
    void follow(const std::array<bool, 2>& covered, qint64 nowMs);
    void addCover(int beam, double coverMs);
    Counts finish(qint64 nowMs);
    Counts bridge(Side side);
    Counts split(Direction first, Direction last, int people);
    Direction firstDirection() const;
    Direction lastDirection() const;
    int peopleOn(int beam) const;
    void learn();

    std::array<bool, 2> m_covered{};
    qint64 m_lastReportMs = 0;
    // Time between the last two reports: how finely the polls measure a cover.
    double m_pollMs = 0;
    Sequence m_sequence;
    HalfPassage m_half;
    // The usual cover of one person, and its ratio to the time one beam alone was covered (the
    // time the body took over the beams' distance, twice).
    CoverTimeLearner m_coverTime{defaultCoverMs};
    CoverTimeLearner m_coverPerSingle{defaultCoverPerSingle};
    // Alternates the direction of passages whose order no report showed.
    Direction m_nextUndecided = In;
};
