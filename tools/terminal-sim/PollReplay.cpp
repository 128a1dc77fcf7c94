/*
 * Samples a door's beams at fixed intervals and feeds each sample to a new PassageDetector, so
 * repeated calls do not affect each other.
 */
#include "tools/terminal-sim/PollReplay.h"

#include "tools/terminal-sim/DoorTraffic.h"

#include <cmath>

PollReplay::Counts PollReplay::count(const DoorTraffic& traffic) const
{
    Counts counts;
    for (const Passage& passage : passages(traffic))
        (passage.in ? counts.in : counts.out)++;
    return counts;
}

std::vector<PollReplay::Passage> PollReplay::passages(const DoorTraffic& traffic) const
{
    PassageDetector detector(pairing);
    std::vector<Passage> counted;
    // Polling goes on for two pairing windows and one interval after the last beam is free, giving
    // the detector further answers.
    const double endMs = traffic.timeline().endMs() + 2.0 * pairing.windowMs + intervalMs;
    for (double at = phaseMs; at <= endMs; at += intervalMs) {
        for (const int input : detector.countedInputs(traffic.timeline().inputBits(at, 0), std::llround(at)))
            counted.push_back({at, input == 0});
    }
    return counted;
}
