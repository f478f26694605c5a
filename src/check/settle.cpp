#include "check/settle.h"

#include "shutdown/shutdown.h"

#include <chrono>

#ifdef __linux__
#include <cerrno>
#include <ctime>
#include <sys/prctl.h>
#endif

namespace check {
namespace {

using Clock = std::chrono::steady_clock;

#ifdef __linux__
// Waking takes a few microseconds after the deadline even with no slack; the wait sleeps
// to this much before it and spins the rest.
constexpr long kSpinNanoseconds = 15'000;
// A wait longer than this sleeps on shutdown's wake-up for all but its last part, so that
// an ending signal ends it at once; a shorter one, and that last part, are slept exactly
// as before. A poll wakes up to 0.1 % of its wait late, which this part absorbs.
constexpr long long kExactNanoseconds = 1'000'000;

long long nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

long long monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return nanoseconds(now);
}

// The steady clock is CLOCK_MONOTONIC here.
Clock::time_point steadyAt(long long monotonic) {
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(monotonic)));
}

// Sleeps on shutdown's wake-up until about kExactNanoseconds before wake; false when an
// ending signal ended it.
bool sleepMostOf(long long wake) {
    for (;;) {
        const long long now = monotonicNow();
        const long long left = wake - now;
        if (left <= kExactNanoseconds) {
            return true;
        }
        // Aimed short by twice what the poll may be late, and again for what is left.
        if (!shutdown::sleepUntil(steadyAt(now + left - kExactNanoseconds / 2 - left / 500))) {
            return false;
        }
    }
}
#endif

} // namespace

bool settleFor(int microseconds) {
    if (microseconds <= 0) {
        return true;
    }
#ifdef __linux__
    const long long deadline = monotonicNow() + static_cast<long long>(microseconds) * 1000;
    const long long wake = deadline - kSpinNanoseconds;
    if (wake > monotonicNow()) {
        const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
        const bool whole = sleepMostOf(wake);
        if (whole) {
            const timespec at{static_cast<time_t>(wake / 1'000'000'000LL),
                              static_cast<long>(wake % 1'000'000'000LL)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
            }
        }
        if (slack > 0) {
            prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
        }
        if (!whole) {
            return false;
        }
    }
    while (monotonicNow() < deadline) {
    }
#else
    // Elsewhere a sleep may wake a whole scheduler tick late (on Windows 1 to 15 ms): it
    // sleeps only where the wait is longer than that, on shutdown's wake-up, and spins the
    // rest on the clock.
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(microseconds);
    constexpr auto kTick = std::chrono::milliseconds(16);
    if (deadline - Clock::now() > kTick && !shutdown::sleepUntil(deadline - kTick)) {
        return false;
    }
    while (Clock::now() < deadline) {
    }
#endif
    return true;
}

} // namespace check
