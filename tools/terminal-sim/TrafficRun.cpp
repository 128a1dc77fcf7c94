/*
 * Plays people generated in advance through doors on the farm's terminals. addDoor() generates a
 * door's traffic at once and shares it between m_doors, which serves the ground truth, and the
 * player of that terminal. Doors must be added before startOnConnect() or startAll(), as these
 * reach only the players that exist by then. When a player ends, playerFinished() passes on
 * finished() if no other is still playing.
 */
#include "tools/terminal-sim/TrafficRun.h"

#include "tools/terminal-sim/TerminalFarm.h"

#include <QSaveFile>

TrafficRun::TrafficRun(TerminalFarm& farm, QObject* parent) : QObject(parent), m_farm(farm) {}

TrafficRun::~TrafficRun() = default;

void TrafficRun::addDoor(int terminal, int pair, const TrafficScenario& scenario, quint32 seed)
{
    auto traffic = std::make_shared<const DoorTraffic>(DoorTraffic::generate(scenario, seed));
    m_doors[{terminal, pair}] = traffic;
    playerFor(terminal).addDoor(pair, traffic);
}

void TrafficRun::setPulseMode(bool pulses)
{
    m_pulseMode = pulses;
    for (auto& [terminal, player] : m_players)
        player->setPulseMode(pulses);
}

void TrafficRun::startOnConnect(double leadInMs)
{
    for (auto& [terminal, player] : m_players) {
        SimulatedTerminal* simulated = m_farm.terminal(terminal);
        DoorPlayer* door = player.get();
        if (simulated->inputConnected()) {
            door->start(leadInMs);
            continue;
        }
        // The handle is known only after connect() returns, so the lambda shares it through a
        // pointer. It cuts the connection at the first connect, and a later reconnect does not
        // start the traffic again.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(simulated, &SimulatedTerminal::inputConnectionChanged, door,
                        [door, leadInMs, once](bool connected) {
                            if (!connected)
                                return;
                            QObject::disconnect(*once);
                            door->start(leadInMs);
                        });
    }
}

void TrafficRun::startAll(double leadInMs)
{
    for (auto& [terminal, player] : m_players)
        player->start(leadInMs);
}

bool TrafficRun::isFinished() const
{
    for (const auto& [terminal, player] : m_players) {
        if (!player->isFinished())
            return false;
    }
    return true;
}

const DoorTraffic* TrafficRun::traffic(int terminal, int pair) const
{
    const auto found = m_doors.find({terminal, pair});
    return found == m_doors.end() ? nullptr : found->second.get();
}

bool TrafficRun::writeGroundTruth(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool header = true;
    for (const auto& [door, traffic] : m_doors) {
        // The map sorts doors by terminal, then pair, and only the first is written with the
        // header flag set.
        traffic->truth().write(file, QStringLiteral("%1/%2").arg(door.first).arg(door.second), header);
        header = false;
    }
    return file.commit();
}

DoorPlayer& TrafficRun::playerFor(int terminal)
{
    auto& player = m_players[terminal];
    if (!player) {
        // The terminal must exist in the farm, since terminal() gives null for other indexes. The
        // new player takes the stored pulse mode, so setPulseMode() works before or after
        // addDoor().
        player = std::make_unique<DoorPlayer>(*m_farm.terminal(terminal));
        player->setPulseMode(m_pulseMode);
        connect(player.get(), &DoorPlayer::finished, this, &TrafficRun::playerFinished);
    }
    return *player;
}

void TrafficRun::playerFinished()
{
    if (isFinished())
        Q_EMIT finished();
}
