#pragma once

#include "core/counting/PassageDetector.h"

class DoorTraffic;

// What a station polling a door on inputs 0 and 1 every intervalMs would count, in simulated
// time: each poll sees the beams of its moment, the station's pairing gets each answer.
struct PollReplay {
    int intervalMs = 50;
    double phaseMs = 0; // the first poll
    PassageDetector::Options pairing;

    struct Counts {
        int in = 0;
        int out = 0;
    };
    Counts count(const DoorTraffic& traffic) const;
};
