#include "core/counting/BeamSequenceDecoder.h"

#include <algorithm>
#include <cmath>

BeamSequenceDecoder::Counts BeamSequenceDecoder::report(bool lowCovered, bool highCovered, qint64 nowMs, bool counting)
{
    const std::array<bool, 2> covered{lowCovered, highCovered};
    Counts counts;
    if (!m_sequence.active) {
        if (lowCovered || highCovered)
            begin(covered, nowMs, counting);
    } else {
        if (!counting)
            m_sequence.uncounted = true;
        follow(covered, nowMs);
        if (!lowCovered && !highCovered)
            counts = finish(nowMs);
    }
    m_covered = covered;
    m_pollMs = double(std::max<qint64>(nowMs - m_lastReportMs, 0));
    m_lastReportMs = nowMs;
    return counts;
}

void BeamSequenceDecoder::begin(const std::array<bool, 2>& covered, qint64 nowMs, bool counting)
{
    m_sequence.active = true;
    m_sequence.uncounted = !counting;
    m_sequence.flickering = false;
    m_sequence.startMs = nowMs;
    m_sequence.firstOn = covered[Low] && covered[High] ? BothSides : covered[High] ? High : Low;
    m_sequence.lastOn = m_sequence.firstOn;
    m_sequence.lastOff = BothSides;
    m_sequence.singleMs = 0;
    for (int beam : {Low, High}) {
        m_sequence.coversMs[beam].clear();
        m_sequence.coverStartMs[beam] = nowMs;
    }
}

void BeamSequenceDecoder::follow(const std::array<bool, 2>& covered, qint64 nowMs)
{
    if (m_covered[Low] != m_covered[High])
        m_sequence.singleMs += double(nowMs - m_lastReportMs);
    std::array<bool, 2> rose{};
    for (int beam : {Low, High}) {
        rose[beam] = covered[beam] && !m_covered[beam];
        if (rose[beam])
            m_sequence.coverStartMs[beam] = nowMs;
        else if (!covered[beam] && m_covered[beam])
            addCover(beam, double(nowMs - m_sequence.coverStartMs[beam]));
    }
    if (rose[Low] || rose[High])
        m_sequence.lastOn = rose[Low] && rose[High] ? BothSides : rose[High] ? High : Low;
    // Both beams seen rising together: the one that clears first was entered first.
    if (m_sequence.firstOn == BothSides && covered[Low] != covered[High] && m_covered[Low] && m_covered[High])
        m_sequence.firstOn = covered[High] ? Low : High;
    if (!covered[Low] && !covered[High])
        m_sequence.lastOff = m_covered[Low] && m_covered[High] ? BothSides : m_covered[High] ? High : Low;
}

void BeamSequenceDecoder::addCover(int beam, double coverMs)
{
    std::vector<double>& covers = m_sequence.coversMs[beam];
    if (covers.size() < coversKept)
        covers.push_back(coverMs);
    else
        m_sequence.flickering = true;
}

BeamSequenceDecoder::Counts BeamSequenceDecoder::finish(qint64 nowMs)
{
    m_sequence.active = false;
    if (m_sequence.flickering) {
        m_half.valid = false;
        return {};
    }
    const bool lowCovered = !m_sequence.coversMs[Low].empty();
    const bool highCovered = !m_sequence.coversMs[High].empty();
    if (!lowCovered || !highCovered) {
        const Side side = lowCovered ? Low : High;
        Counts counts = bridge(side);
        if (counts.in + counts.out == 0)
            m_half = {true, m_sequence.uncounted, side, nowMs, m_sequence.coversMs[side].front()};
        return counts;
    }
    m_half.valid = false;
    Direction first = firstDirection();
    Direction last = lastDirection();
    if (first == Unknown)
        first = last;
    if (last == Unknown)
        last = first;
    if (first == Unknown) {
        first = last = m_nextUndecided;
        m_nextUndecided = m_nextUndecided == In ? Out : In;
    }
    const int people = std::max(peopleOn(Low), peopleOn(High));
    learn();
    if (m_sequence.uncounted)
        return {};
    return split(first, last, people);
}

// A sequence on one beam right after one on the other beam alone: one body shorter than the
// beams' distance.
BeamSequenceDecoder::Counts BeamSequenceDecoder::bridge(Side side)
{
    Counts counts;
    // Two walking covers with a gap at most twice as long as the shorter (a body half the beams'
    // distance deep): not someone lingering in a beam and turning back.
    const double longest = m_coverTime.typical() * stretchForTwo;
    const double cover = m_sequence.coversMs[side].front();
    const double gap = double(m_sequence.startMs - m_half.endMs);
    if (m_half.valid && m_half.side != side && gap <= bridgeMs && m_sequence.coversMs[side].size() == 1 &&
        cover < longest && m_half.coverMs < longest && gap <= 2 * std::min(cover, m_half.coverMs)) {
        m_half.valid = false;
        if (!m_half.uncounted && !m_sequence.uncounted)
            (side == Low ? counts.in : counts.out) = 1;
    }
    return counts;
}

// The first person walks the way the sequence began, the last the way it ended, anyone between
// them either way.
BeamSequenceDecoder::Counts BeamSequenceDecoder::split(Direction first, Direction last, int people)
{
    Counts counts;
    if (people == 1) {
        if (first == last)
            (first == In ? counts.in : counts.out) = 1;
        return counts;
    }
    for (int person = 0; person < people; ++person) {
        const Direction way = person == people - 1 ? last : person % 2 == 0 || first == last ? first : last;
        (way == In ? counts.in : counts.out)++;
    }
    return counts;
}

BeamSequenceDecoder::Direction BeamSequenceDecoder::firstDirection() const
{
    if (m_sequence.firstOn == BothSides)
        return Unknown;
    return m_sequence.firstOn == High ? In : Out;
}

// Both beams clearing together: the beam entered last is the one left last.
BeamSequenceDecoder::Direction BeamSequenceDecoder::lastDirection() const
{
    const Side lastOff = m_sequence.lastOff == BothSides ? m_sequence.lastOn : m_sequence.lastOff;
    if (lastOff == BothSides)
        return Unknown;
    return lastOff == Low ? In : Out;
}

int BeamSequenceDecoder::peopleOn(int beam) const
{
    const double typical = m_coverTime.typical();
    const double perSingle = m_coverPerSingle.typical();
    // A cover seen by only a few polls says nothing about its length.
    const bool measurable = m_pollMs * pollsPerCover <= typical;
    const std::vector<double>& covers = m_sequence.coversMs[beam];
    int people = 0;
    for (const double coverMs : covers) {
        if (coverMs < touchStretch * typical && covers.size() > 1)
            continue;
        const double stretch = coverMs / typical;
        // A slow walker stretches the cover and the pace alike; more people stretch the cover
        // only. Beams covered and freed in the same polls mean a fast pace: nobody took the
        // beams' distance alone, as when two meet in the door. The polls may cut the time with one
        // beam covered short by a poll: half a poll back keeps a deep, slow walker one person; a
        // cover longer than one person's can be keeps its pace.
        const double singleMs = m_sequence.singleMs + (stretch < longestSingleStretch ? m_pollMs / 2 : 0);
        const double pace = m_sequence.singleMs > 0 ? coverMs / singleMs / perSingle : fastPace;
        const bool more = measurable && stretch < haltStretch &&
                          ((stretch >= stretchForTwo && pace >= stretchForTwo) ||
                           (stretch >= stretchForTwoAtFastPace && pace >= fastPace));
        people += more ? std::max(2, int(std::lround(stretch))) : 1;
    }
    return std::max(people, 1);
}

// One cover per beam in a sequence that went from one side to the other: most likely one person.
void BeamSequenceDecoder::learn()
{
    if (m_sequence.coversMs[Low].size() != 1 || m_sequence.coversMs[High].size() != 1 || firstDirection() == Unknown ||
        firstDirection() != lastDirection())
        return;
    const double cover = (m_sequence.coversMs[Low].front() + m_sequence.coversMs[High].front()) / 2;
    if (cover >= haltStretch * m_coverTime.typical())
        return;
    m_coverTime.add(cover);
    if (m_sequence.singleMs > 0)
        m_coverPerSingle.add(cover / m_sequence.singleMs);
}
