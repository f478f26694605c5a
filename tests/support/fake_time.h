#pragma once

#include "monitor/sampler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testing_support {

// Time for the sampler that passes only when it sleeps (or a driver says a call took
// long): a run of any length takes what the machine needs to do its work, and every
// beat falls exactly where it is due.
class FakeTime {
public:
    using Clock = monitor::Clock;

    Clock::time_point now() const {
        return epoch() + std::chrono::nanoseconds(ns_.load(std::memory_order_acquire));
    }
    void advance(std::chrono::nanoseconds by) { ns_.fetch_add(by.count()); }
    void advanceTo(Clock::time_point at) {
        const std::int64_t target = (at - epoch()).count();
        std::int64_t seen = ns_.load();
        while (seen < target && !ns_.compare_exchange_weak(seen, target)) {
        }
    }
    monitor::Timing timing() {
        monitor::Timing timing;
        timing.now = [this] { return now(); };
        timing.sleepUntil = [this](Clock::time_point deadline, const std::stop_token& stop) {
            if (stop.stop_requested()) {
                return false;
            }
            advanceTo(deadline);
            return true;
        };
        return timing;
    }
    static Clock::time_point epoch() { return Clock::time_point(std::chrono::hours(1)); }

private:
    std::atomic<std::int64_t> ns_{0};
};

// The same, but a sleep waits, really, until the test lets time run that far: the test
// says how far a sampler may go, and it goes exactly that far.
class GatedTime {
public:
    using Clock = monitor::Clock;

    Clock::time_point now() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return current_;
    }
    // Lets the sampler run for another while.
    void letRun(std::chrono::nanoseconds by) {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            allowed_ += by;
        }
        woken_.notify_all();
    }
    std::chrono::microseconds allowedSinceEpoch() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return std::chrono::duration_cast<std::chrono::microseconds>(allowed_ - FakeTime::epoch());
    }
    monitor::Timing timing() {
        monitor::Timing timing;
        timing.now = [this] { return now(); };
        timing.sleepUntil = [this](Clock::time_point deadline, const std::stop_token& stop) {
            std::unique_lock<std::mutex> hold(mutex_);
            if (!woken_.wait(hold, stop, [&] { return allowed_ >= deadline; })) {
                return false;
            }
            current_ = std::max(current_, deadline);
            return true;
        };
        return timing;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any woken_;
    Clock::time_point current_ = FakeTime::epoch();
    Clock::time_point allowed_ = FakeTime::epoch();
};

// Waits for a sampler given a duration to end by itself. A sampler that waited on
// anything but its clock would never end: that fails here instead of hanging the suite.
inline bool endsByItself(const monitor::Sampler& sampler) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sampler.running()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace testing_support
