/*
 * Turns a scenario and a seed into walkers, and each walker into beam covers and a truth entry.
 * Crowd draws the people and hands them to DoorTraffic::add(), which lays out the front's path as
 * segments, derives the covers from them and records the crossing. generate() calls finish() after
 * the last walker. All draws come from one sequence, so adding or reordering a draw changes the
 * people that follow for a given seed.
 */
#include "tools/terminal-sim/DoorTraffic.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

double msFor(double metres, double speed)
{
    return metres / speed * 1000.0;
}

// Draws from a scenario; its own normal draw so a seed gives the same people everywhere.
class Draw {
public:
    explicit Draw(quint32 seed) : m_random(seed) {}
    double uniform(double low, double high) { return low + (high - low) * m_random.generateDouble(); }
    bool chance(double probability) { return m_random.generateDouble() < probability; }
    int between(int low, int high) { return low + int(m_random.bounded(quint32(high - low + 1))); }
    // Subtracting from 1 turns the range [0, 1) into (0, 1], so the logarithm never gets 0;
    // normal() does the same.
    double exponential(double mean) { return -mean * std::log(1.0 - m_random.generateDouble()); }
    double normal(double mean, double spread)
    {
        const double u = 1.0 - m_random.generateDouble();
        const double v = m_random.generateDouble();
        return mean + spread * std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
    }

private:
    QRandomGenerator m_random;
};

// Generates the walkers of a scenario in arrival order.
class Crowd {
public:
    Crowd(const TrafficScenario& scenario, quint32 seed, DoorTraffic& door) : m_s(scenario), m_draw(seed), m_door(door)
    {
        // Shares are of all people, but companions are added to base walkers who go straight
        // through. With close-behind 0.1, two-abreast 0.1, stop 0.05 and turn-back 0.05, 100
        // people are 80 base walkers, 70 of whom can be followed; 20 companions over 70 make about
        // 0.29 each.
        const double companions = m_s.closeBehindShare + m_s.twoAbreastShare;
        m_baseShare = 1.0 - companions;
        const double followable = 1.0 - companions - m_s.stopShare - m_s.turnBackShare;
        m_companionsPerFollowable = companions > 0 ? companions / followable : 0;
    }

    void walk()
    {
        const double meanGroup = 1.0 - m_s.groupShare + 3.0 * m_s.groupShare;
        // One arrival can bring a whole group and its companions, so the rate of people is scaled
        // down. Group sizes 2 to 4 average 3; with 42 people a minute, base share 0.8 and group
        // share 0.2 the mean group is 1.4, which gives 24 arrivals a minute, or 2500 ms between
        // them on average.
        const double arrivalsPerMs = m_s.peoplePerMinute / 60000.0 * m_baseShare / meanGroup;
        const double endMs = m_s.minutes * 60000.0;
        for (double at = m_draw.exponential(1.0 / arrivalsPerMs); at < endMs;
             at += m_draw.exponential(1.0 / arrivalsPerMs)) {
            if (m_s.headwayMs > 0)
                at = std::max(at, m_door.timeline().endMs() + m_s.headwayMs);
            arrive(at);
        }
    }

private:
    void arrive(double atMs)
    {
        const int size = m_draw.chance(m_s.groupShare) ? m_draw.between(2, 4) : 1;
        const bool inward = m_draw.chance(m_s.inShare);
        const double speed = std::clamp(m_draw.normal(m_s.speedMean, m_s.speedSpread), m_s.speedMin, m_s.speedMax);
        // People do not walk into the back of the last one going their way.
        DoorTraffic::Walker& tail = inward ? m_tailIn : m_tailOut;
        // A tail speed of 0 marks a direction nobody has used yet, and behind() would divide by
        // it. The two directions are not held apart, so people can meet in the beams.
        if (tail.speed > 0)
            atMs = std::max(atMs, behind(tail, m_s.laneGap));
        DoorTraffic::Walker last;
        for (int member = 0; member < size; ++member) {
            DoorTraffic::Walker walker;
            walker.inward = inward;
            walker.speed = speed;
            walker.behaviour = baseBehaviour(member == 0, size > 1);
            walker.depth = walker.behaviour == DoorTraffic::Behaviour::Child
                               ? m_draw.uniform(m_s.childDepthMin, m_s.childDepthMax)
                               : adultDepth();
            walker.arriveMs = member == 0 ? atMs : behind(last, m_draw.uniform(m_s.groupGapMin, m_s.groupGapMax));
            placeHalt(walker);
            m_door.add(walker);
            last = walker;
            if (walker.behaviour != DoorTraffic::Behaviour::Stop &&
                walker.behaviour != DoorTraffic::Behaviour::TurnBack)
                last = addCompanions(walker);
        }
        tail = last;
    }

    // Stopping and turning back lead a group; the others in it just walk.
    DoorTraffic::Behaviour baseBehaviour(bool first, bool inGroup)
    {
        // One draw picks the band. With stop 0.05, turn-back 0.05, child 0.1 and base share 0.8, u
        // below 0.05 stops, below 0.1 turns back, below 0.2 is a child, and the rest just walk. A
        // later group member landing in the first two bands becomes a plain group member.
        const double u = m_draw.uniform(0, m_baseShare);
        if (first && u < m_s.stopShare)
            return DoorTraffic::Behaviour::Stop;
        if (first && u < m_s.stopShare + m_s.turnBackShare)
            return DoorTraffic::Behaviour::TurnBack;
        if (u >= m_s.stopShare + m_s.turnBackShare && u < m_s.stopShare + m_s.turnBackShare + m_s.childShare)
            return DoorTraffic::Behaviour::Child;
        return inGroup && !first ? DoorTraffic::Behaviour::GroupMember : DoorTraffic::Behaviour::Alone;
    }

    double adultDepth() { return m_draw.uniform(m_s.adultDepthMin, m_s.adultDepthMax); }

    // When someone whose front keeps gap metres behind the back of ahead reaches the first beam;
    // behind someone halting they wait, behind someone turning back they wait until they are out.
    static double behind(const DoorTraffic::Walker& ahead, double gap)
    {
        // With ahead arriving at 1000 ms at 1 m/s, depth 0.3 and gap 0.2, the result is 1500. If
        // ahead turns back at 0.1 m after a 1000 ms pause, the pause and the 200 ms in and out are
        // added, which gives 2700.
        double waitMs = 0;
        if (ahead.behaviour == DoorTraffic::Behaviour::Stop)
            waitMs = ahead.haltMs;
        else if (ahead.behaviour == DoorTraffic::Behaviour::TurnBack)
            waitMs = ahead.haltMs + msFor(2 * ahead.haltAt, ahead.speed);
        return ahead.arriveMs + waitMs + msFor(ahead.depth + gap, ahead.speed);
    }

    // Needs behaviour and depth already set, as the choice and the range depend on them. The floor
    // of 0.03 keeps the turn-back range in order when the beams are less than 0.04 m apart.
    void placeHalt(DoorTraffic::Walker& walker)
    {
        const double beams = m_door.beamDistance();
        if (walker.behaviour == DoorTraffic::Behaviour::Stop) {
            // Anywhere the body covers at least one beam.
            walker.haltAt = m_draw.uniform(0.02, beams + walker.depth - 0.02);
            walker.haltMs = m_draw.uniform(m_s.stopMinMs, m_s.stopMaxMs);
        } else if (walker.behaviour == DoorTraffic::Behaviour::TurnBack) {
            // Into the first beam, not up to the second.
            walker.haltAt = m_draw.uniform(0.02, std::max(0.03, beams - 0.01));
            walker.haltMs = m_draw.uniform(m_s.turnBackPauseMinMs, m_s.turnBackPauseMaxMs);
        }
    }

    // People walking close behind or beside leader; returns the last one in line.
    DoorTraffic::Walker addCompanions(const DoorTraffic::Walker& leader)
    {
        // The whole part is certain and the fraction is a chance: 1.3 gives one companion, and a
        // second in 30 % of cases. Without companion shares the count stays 0, so the division by
        // companions is never reached.
        int count = int(m_companionsPerFollowable);
        if (m_draw.chance(m_companionsPerFollowable - count))
            ++count;
        DoorTraffic::Walker last = leader;
        const double companions = m_s.closeBehindShare + m_s.twoAbreastShare;
        for (int i = 0; i < count; ++i) {
            DoorTraffic::Walker companion = leader;
            companion.depth = adultDepth();
            if (m_draw.chance(m_s.closeBehindShare / companions)) {
                companion.behaviour = DoorTraffic::Behaviour::CloseBehind;
                companion.arriveMs = behind(last, m_draw.uniform(0.02, companion.depth));
                last = companion;
            } else {
                companion.behaviour = DoorTraffic::Behaviour::TwoAbreast;
                // The fronts are at most 5 cm apart; at 1.25 m/s that is up to 40 ms before or
                // after the leader.
                companion.arriveMs = leader.arriveMs + msFor(m_draw.uniform(-0.05, 0.05), leader.speed);
                // Whoever's back clears a beam latest becomes last, because the next person queues
                // behind that back.
                if (companion.arriveMs + msFor(companion.depth, companion.speed) >
                    last.arriveMs + msFor(last.depth, last.speed))
                    last = companion;
            }
            m_door.add(companion);
        }
        return last;
    }

    const TrafficScenario& m_s;
    Draw m_draw;
    DoorTraffic& m_door;
    double m_baseShare = 1;
    double m_companionsPerFollowable = 0;
    DoorTraffic::Walker m_tailIn{0, true, 0};
    DoorTraffic::Walker m_tailOut{0, false, 0};
};

} // namespace

DoorTraffic::DoorTraffic(double beamDistance) : m_beamDistance(beamDistance) {}

DoorTraffic DoorTraffic::generate(const TrafficScenario& scenario, quint32 seed)
{
    DoorTraffic door(scenario.beamDistance);
    Crowd(scenario, seed, door).walk();
    door.finish();
    return door;
}

QString DoorTraffic::behaviourName(Behaviour behaviour)
{
    switch (behaviour) {
    case Behaviour::Alone:
        return QStringLiteral("alone");
    case Behaviour::GroupMember:
        return QStringLiteral("group");
    case Behaviour::CloseBehind:
        return QStringLiteral("close-behind");
    case Behaviour::TwoAbreast:
        return QStringLiteral("two-abreast");
    case Behaviour::Stop:
        return QStringLiteral("stopping");
    case Behaviour::TurnBack:
        return QStringLiteral("turn-back");
    case Behaviour::Child:
        return QStringLiteral("child");
    }
    return {};
}

void DoorTraffic::add(const Walker& walker)
{
    const std::vector<Segment> path = pathOf(walker);
    addCovers(walker, path);
    const bool crossed = walker.behaviour != Behaviour::TurnBack;
    double atMs = path.back().endMs;
    if (crossed) {
        // The first moment the front is at the second beam.
        for (const Segment& segment : path) {
            // Only a segment moving forward can reach the beam. With beams 0.5 m apart at 1 m/s, a
            // halt at 0.2 m leaves the first segment short and the halt itself is skipped, so the
            // crossing falls 300 ms into the last one.
            if (segment.to >= m_beamDistance && segment.to > segment.from) {
                atMs = segment.startMs + msFor(std::max(0.0, m_beamDistance - segment.from), walker.speed);
                break;
            }
        }
    }
    // The person number is the walker's index in walkers(), so the entry is made before the walker
    // is appended.
    m_truth.add({int(m_walkers.size()), walker.inward, crossed, atMs, behaviourName(walker.behaviour)});
    m_walkers.push_back(walker);
}

void DoorTraffic::finish()
{
    m_timeline.finish();
}

double DoorTraffic::beamDistance() const
{
    return m_beamDistance;
}

const std::vector<DoorTraffic::Walker>& DoorTraffic::walkers() const
{
    return m_walkers;
}

const BeamTimeline& DoorTraffic::timeline() const
{
    return m_timeline;
}

const GroundTruth& DoorTraffic::truth() const
{
    return m_truth;
}

std::vector<DoorTraffic::Segment> DoorTraffic::pathOf(const Walker& walker) const
{
    const double through = m_beamDistance + walker.depth;
    const double start = walker.arriveMs;
    if (walker.behaviour != Behaviour::Stop && walker.behaviour != Behaviour::TurnBack)
        return {{start, start + msFor(through, walker.speed), 0, through}};
    const double halt = start + msFor(walker.haltAt, walker.speed);
    const double resume = halt + walker.haltMs;
    // Someone turning back is out once the front is at the first beam again.
    const double target = walker.behaviour == Behaviour::Stop ? through : 0.0;
    return {{start, halt, 0, walker.haltAt},
            {halt, resume, walker.haltAt, walker.haltAt},
            {resume, resume + msFor(std::abs(target - walker.haltAt), walker.speed), walker.haltAt, target}};
}

void DoorTraffic::addCovers(const Walker& walker, const std::vector<Segment>& path)
{
    const BeamTimeline::Beam first = walker.inward ? BeamTimeline::Outer : BeamTimeline::Inner;
    const BeamTimeline::Beam second = walker.inward ? BeamTimeline::Inner : BeamTimeline::Outer;
    for (const auto& [beam, position] : {std::pair{first, 0.0}, std::pair{second, m_beamDistance}}) {
        // The body covers the beam while its front is between the beam and one depth past it.
        const double low = position;
        const double high = position + walker.depth;
        for (const Segment& segment : path) {
            // A standing front covers the beam for the whole halt or not at all; handling it here
            // also keeps timeAt() from dividing by zero.
            if (segment.from == segment.to) {
                if (segment.from >= low && segment.from <= high)
                    m_timeline.addCover(beam, segment.startMs, segment.endMs);
                continue;
            }
            const auto timeAt = [&segment](double place) {
                return segment.startMs +
                       (place - segment.from) / (segment.to - segment.from) * (segment.endMs - segment.startMs);
            };
            const double a = timeAt(low);
            const double b = timeAt(high);
            // On the way back the front passes high before low, so the two times are ordered first
            // and then clipped to the segment. With depth 0.3, beams 0.5 m apart and 1 m/s, a
            // person starting at 0 covers the first beam from 0 to 300 ms and the second from 500
            // to 800.
            m_timeline.addCover(beam, std::max(segment.startMs, std::min(a, b)),
                                std::min(segment.endMs, std::max(a, b)));
        }
    }
}
