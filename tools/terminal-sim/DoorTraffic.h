#pragma once

#include "tools/terminal-sim/BeamTimeline.h"
#include "tools/terminal-sim/GroundTruth.h"
#include "tools/terminal-sim/TrafficScenario.h"

#include <QString>

#include <vector>

// People walking through a door with two light beams beamDistance apart: each body covers a beam
// while any part of its depth is in it. Gives the beams' timeline and the ground truth.
class DoorTraffic {
public:
    enum class Behaviour { Alone, GroupMember, CloseBehind, TwoAbreast, Stop, TurnBack, Child };

    // One person. Positions are of the body's front, in metres past the first beam the person
    // meets; the second beam lies at beamDistance.
    struct Walker {
        double arriveMs = 0; // the front reaches the first beam
        bool inward = true;
        double speed = 1.3; // m/s
        double depth = 0.3; // m
        Behaviour behaviour = Behaviour::Alone;
        double haltAt = 0; // Stop, TurnBack: where the front halts
        double haltMs = 0; // how long it stands there
    };

    explicit DoorTraffic(double beamDistance);
    // The people of a scenario, the same for the same seed.
    static DoorTraffic generate(const TrafficScenario& scenario, quint32 seed);
    static QString behaviourName(Behaviour behaviour);

    void add(const Walker& walker);
    // Call once after the last add().
    void finish();

    double beamDistance() const;
    const std::vector<Walker>& walkers() const;
    const BeamTimeline& timeline() const;
    const GroundTruth& truth() const;

private:
    struct Segment {
        double startMs;
        double endMs;
        double from; // front position at startMs
        double to;   // at endMs
    };
    std::vector<Segment> pathOf(const Walker& walker) const;
    void addCovers(const Walker& walker, const std::vector<Segment>& path);

    double m_beamDistance;
    std::vector<Walker> m_walkers;
    BeamTimeline m_timeline;
    GroundTruth m_truth;
};
