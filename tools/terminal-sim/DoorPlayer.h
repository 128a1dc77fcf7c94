#pragma once

#include "tools/terminal-sim/DoorTraffic.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class SimulatedTerminal;

// Plays door traffic on a simulated terminal in real time, one door per input pair. In state mode
// each poll is answered with the beams of that very moment, so the poll interval decides what the
// station sees. In pulse mode the terminal pairs the beams itself, as it sees every edge, and
// sends each passage unasked as a block "n" (n = counted input + 1); polls get no answer.
class DoorPlayer : public QObject {
    Q_OBJECT

public:
    explicit DoorPlayer(SimulatedTerminal& terminal, QObject* parent = nullptr);
    ~DoorPlayer() override;

    // Pair 0 uses inputs 0 (inner beam) and 1 (outer beam), pair 1 inputs 2 and 3.
    void addDoor(int pair, std::shared_ptr<const DoorTraffic> traffic);
    void setPulseMode(bool pulses);
    // Traffic time 0 is leadInMs from now.
    void start(double leadInMs);
    bool isFinished() const;
    // Milliseconds from start() until the last beam is free again.
    double durationMs() const;

    // The pulse blocks a terminal sends for a door on the given pair: (time, counted input).
    static std::vector<std::pair<double, int>> pulses(const DoorTraffic& traffic, int pair);

Q_SIGNALS:
    void finished();

private:
    quint8 inputBits() const;
    double trafficMs() const;
    void tick();

    struct Door {
        int pair;
        std::shared_ptr<const DoorTraffic> traffic;
    };
    SimulatedTerminal& m_terminal;
    std::vector<Door> m_doors;
    std::vector<std::pair<double, int>> m_pulses;
    size_t m_nextPulse = 0;
    bool m_pulseMode = false;
    bool m_finished = false;
    double m_leadInMs = 0;
    double m_durationMs = 0;
    QElapsedTimer m_clock;
    QTimer m_tick;
};
