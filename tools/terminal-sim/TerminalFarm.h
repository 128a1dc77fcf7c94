#pragma once

#include "tools/terminal-sim/SimulatedTerminal.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

#include <memory>
#include <vector>

// Simulated terminals on consecutive loopback addresses with a load of random passages.
// It counts exactly what it generated, input by input, as a station should count it.
class TerminalFarm : public QObject {
    Q_OBJECT

public:
    static constexpr int inputsPerTerminal = 4;
    static constexpr int maxPairsPerTerminal = inputsPerTerminal / 2;

    struct Timing {
        int riseGapMs = 100; // first input rises, second follows after this
        int holdMs = 150;    // both stay active this long after the second rose
        int pauseMs = 100;   // the pair stays idle this long after falling
        int busyMs() const { return riseGapMs + holdMs + pauseMs; }
    };

    // Random passages use the first pairsPerTerminal input pairs (0-1, then 2-3) of each terminal.
    TerminalFarm(int terminals, const QHostAddress& firstAddress, int pairsPerTerminal = maxPairsPerTerminal,
                 QObject* parent = nullptr);
    ~TerminalFarm() override;

    // The address of terminal index counted from firstAddress.
    static QHostAddress addressAt(const QHostAddress& firstAddress, int index);

    // Listens on every terminal; false (and nothing listening) when one address cannot be bound.
    bool listen();
    void close();

    int terminalCount() const;
    SimulatedTerminal* terminal(int index) const;

    void setTiming(const Timing& timing);
    Timing timing() const;
    // With independent inputs every rise counts; otherwise a passage counts on its second input.
    void setIndependentInputs(bool independent);
    void setSeed(quint32 seed);
    // The most passages per second the pairs can carry with the current timing.
    double capacity() const;

    // Starts random passages at the given rate over all terminals; maxPassages 0 = no limit.
    void start(double passagesPerSecond, qint64 maxPassages = 0);
    // No new passages; those under way run to their end.
    void stop();
    bool running() const;
    // No passage under way on any pair.
    bool idle() const;

    qint64 passagesStarted() const;
    qint64 generatedCount(int terminalIndex, int input) const;
    qint64 generatedTotal() const;
    // "terminalIndex inputIndex count", one line per input of every terminal.
    QByteArray report() const;

Q_SIGNALS:
    void passageStarted(int terminalIndex, int firstInput, int secondInput);
    // Generation has ended (stop() or the limit) and no passage is under way any more.
    void finished();

private:
    void generateDue();
    void startPassage(int pair);
    void releasePair(int pair);
    void checkFinished();

    int m_pairsPerTerminal;
    std::vector<std::unique_ptr<SimulatedTerminal>> m_terminals;
    std::vector<bool> m_pairBusy; // terminal index * pairs per terminal + pair
    std::vector<qint64> m_counts; // terminal index * 4 + input
    Timing m_timing;
    bool m_independent = false;
    QRandomGenerator m_random;
    QTimer m_tick;
    QElapsedTimer m_since;
    double m_rate = 0;
    qint64 m_limit = 0;
    qint64 m_started = 0;
    qint64 m_startedAtRun = 0;
    int m_busyPairs = 0;
    bool m_running = false;
};
