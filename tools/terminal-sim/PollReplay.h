#pragma once

#include "core/counting/PassageDetector.h"

#include <vector>

class DoorTraffic;

// What a station polling a door on inputs 0 and 1 every intervalMs would count, in simulated
// time: each poll sees the beams of its moment, the station's pairing gets each answer. The
// counting method is pairing.method: PassageDetector::Method::Edges (the station's default) or
// PassageDetector::Method::Sequence.
struct PollReplay {
    int intervalMs = 50;
    double phaseMs = 0; // the first poll
    PassageDetector::Options pairing;

    struct Counts {
        int in = 0;
        int out = 0;
    };
    struct Passage {
        double atMs; // the poll that counted it
        bool in;
    };
    Counts count(const DoorTraffic& traffic) const;
    // Every passage counted, in order.
    std::vector<Passage> passages(const DoorTraffic& traffic) const;
};
