#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Times when the machine itself ran nothing: a real-time thread that sleeps a millisecond at a
// time notes every wake-up that came much later. On a virtual machine such holes of tens of
// milliseconds come from the host; no program under test can poll through them.
class MachineStalls {
public:
    ~MachineStalls();

    // False when the thread runs without real-time priority: its holes may then be its own.
    bool start();
    void stop();

    // The longest single stall within the time from fromUs to toUs.
    int64_t longestUs(int64_t fromUs, int64_t toUs) const;
    // How much of the time from fromUs to toUs the machine was stalled.
    int64_t overlapUs(int64_t fromUs, int64_t toUs) const;

private:
    void probeLoop();

    std::atomic<bool> m_running{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::pair<int64_t, int64_t>> m_stalls;
};
