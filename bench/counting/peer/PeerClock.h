#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

// Microseconds of the steady clock, the one time base of the peer.
inline int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A time of the real-time clock (as the kernel stamps received data) on the steady clock.
inline int64_t steadyFromRealtime(const timespec& at)
{
    timespec real{};
    clock_gettime(CLOCK_REALTIME, &real);
    const int64_t ageUs = (int64_t(real.tv_sec) - at.tv_sec) * 1000000 + (real.tv_nsec - at.tv_nsec) / 1000;
    return nowUs() - ageUs;
}
