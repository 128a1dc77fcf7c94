/*
 * A probe thread compares the time between two wake-ups with the sleep it asked for and stores
 * what is far too long as a stall. The queries clip the stored stalls to a span of time; a mutex
 * lets them run while the probe is still adding.
 */
#include "bench/counting/peer/MachineStalls.h"

#include "bench/counting/peer/PeerClock.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>

namespace {

constexpr int64_t sleepUs = 1000;
// Later than this is a stall; shorter delays are ordinary timer slack and wake-up cost.
constexpr int64_t stallThresholdUs = 4000;

int64_t overlap(const std::pair<int64_t, int64_t>& stall, int64_t fromUs, int64_t toUs)
{
    // Spans that don't touch give a negative difference, which counts as 0.
    return std::max<int64_t>(0, std::min(toUs, stall.second) - std::max(fromUs, stall.first));
}

} // namespace

MachineStalls::~MachineStalls()
{
    stop();
}

bool MachineStalls::start()
{
    m_running = true;
    m_thread = std::thread([this] { probeLoop(); });
    sched_param priority{};
    priority.sched_priority = sched_get_priority_max(SCHED_FIFO);
    return pthread_setschedparam(m_thread.native_handle(), SCHED_FIFO, &priority) == 0;
}

void MachineStalls::stop()
{
    // The exchange lets only the first stop join, so the destructor may follow an explicit stop.
    if (m_running.exchange(false))
        m_thread.join();
}

void MachineStalls::probeLoop()
{
    int64_t woke = nowUs();
    while (m_running) {
        const timespec pause{0, sleepUs * 1000};
        nanosleep(&pause, nullptr);
        const int64_t now = nowUs();
        if (now - woke > sleepUs + stallThresholdUs) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // The requested sleep is no stall: waking 7000 us after the last wake-up stores the
            // 6000 us after the first 1000.
            m_stalls.emplace_back(woke + sleepUs, now);
        }
        woke = now;
    }
}

int64_t MachineStalls::longestUs(int64_t fromUs, int64_t toUs) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    int64_t longest = 0;
    for (const auto& stall : m_stalls)
        longest = std::max(longest, overlap(stall, fromUs, toUs));
    return longest;
}

int64_t MachineStalls::overlapUs(int64_t fromUs, int64_t toUs) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    int64_t total = 0;
    for (const auto& stall : m_stalls)
        total += overlap(stall, fromUs, toUs);
    return total;
}
