#include "check/settle.h"

#include <chrono>

#ifdef __linux__
#include <cerrno>
#include <ctime>
#include <sys/prctl.h>
#else
#include <thread>
#endif

namespace check {
namespace {

#ifdef __linux__
// Waking takes a few microseconds after the deadline even with no slack; the wait sleeps
// to this much before it and spins the rest.
constexpr long kSpinNanoseconds = 15'000;

long long nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

long long monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return nanoseconds(now);
}
#endif

} // namespace

void settleFor(int microseconds) {
    if (microseconds <= 0) {
        return;
    }
#ifdef __linux__
    const long long deadline = monotonicNow() + static_cast<long long>(microseconds) * 1000;
    const long long wake = deadline - kSpinNanoseconds;
    if (wake > monotonicNow()) {
        const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
        const timespec at{static_cast<time_t>(wake / 1'000'000'000LL),
                          static_cast<long>(wake % 1'000'000'000LL)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
        if (slack > 0) {
            prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
        }
    }
    while (monotonicNow() < deadline) {
    }
#else
    // Elsewhere a sleep may wake a whole scheduler tick late (on Windows 1 to 15 ms): it
    // sleeps only where the wait is longer than that, and spins the rest on the clock.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(microseconds);
    constexpr auto kTick = std::chrono::milliseconds(16);
    if (deadline - Clock::now() > kTick) {
        std::this_thread::sleep_until(deadline - kTick);
    }
    while (Clock::now() < deadline) {
    }
#endif
}

} // namespace check
