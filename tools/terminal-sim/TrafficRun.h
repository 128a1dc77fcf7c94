#pragma once

#include "tools/terminal-sim/DoorPlayer.h"
#include "tools/terminal-sim/TrafficScenario.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class TerminalFarm;

// Door traffic on the terminals of a farm: one scenario per door (terminal and input pair), a
// player per terminal and the ground truth of every door.
class TrafficRun : public QObject {
    Q_OBJECT

public:
    explicit TrafficRun(TerminalFarm& farm, QObject* parent = nullptr);
    ~TrafficRun() override;

    // The same seed gives the same people.
    void addDoor(int terminal, int pair, const TrafficScenario& scenario, quint32 seed);
    void setPulseMode(bool pulses);
    // Each terminal's traffic begins leadInMs after the station first connects to it.
    void startOnConnect(double leadInMs);
    // Every terminal's traffic begins leadInMs from now.
    void startAll(double leadInMs);
    bool isFinished() const;

    const DoorTraffic* traffic(int terminal, int pair) const;
    // Every door's ground truth, door written as "terminal/pair".
    bool writeGroundTruth(const QString& fileName) const;

Q_SIGNALS:
    void finished();

private:
    DoorPlayer& playerFor(int terminal);
    void playerFinished();

    TerminalFarm& m_farm;
    std::map<int, std::unique_ptr<DoorPlayer>> m_players;
    std::map<std::pair<int, int>, std::shared_ptr<const DoorTraffic>> m_doors;
    bool m_pulseMode = false;
};
