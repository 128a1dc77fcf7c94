#pragma once

#include <QtGlobal>

#include <array>
#include <vector>

// When each of a door's two beams is covered, in milliseconds from the start of the traffic.
// The outer beam is the one people coming in meet first.
class BeamTimeline {
public:
    enum Beam { Outer = 0, Inner = 1 };

    struct Interval {
        double startMs;
        double endMs;
    };

    void addCover(Beam beam, double startMs, double endMs);
    // Joins overlapping and touching covers; call after the last addCover().
    void finish();

    bool covered(Beam beam, double atMs) const;
    const std::vector<Interval>& covers(Beam beam) const;
    // The input byte of a door on inputs 2 * pair (inner) and 2 * pair + 1 (outer) at that moment:
    // coming in is then counted on the even input, going out on the odd one.
    quint8 inputBits(double atMs, int pair) const;
    // Every moment a beam becomes covered or free, in order.
    std::vector<double> changeTimes() const;
    double endMs() const;

private:
    std::array<std::vector<Interval>, 2> m_covers;
};
