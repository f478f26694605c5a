#pragma once

#include "card/port_driver.h"
#include "monitor/recording.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace monitor {

// Samples the input ports on a thread of its own, on a fixed beat, so the windows' drawing
// and their 500 ms timers neither disturb it nor are disturbed by it. Each sample carries
// the time it was taken. A beat it could not keep is counted as an overrun, never filled
// in. Every call goes to the driver it is given, which must be the program's one
// serialized way to the card.
class Sampler {
public:
    using Clock = Recording::Clock;
    struct Options {
        std::int16_t base = 0x300;
        int periodUs = 1000;
        std::array<bool, 3> ports{true, true, true}; // which ports to sample: A, B, C
    };
    static constexpr int kMinPeriodUs = 100;
    static constexpr int kMaxPeriodUs = 500'000;

    Sampler(card::PortDriver& driver, Recording& recording);
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // Starts sampling with a first sample taken here, on the calling thread. A recording
    // not begun yet begins now; one already begun goes on (after a pause).
    void start(const Options& options);
    void stop();
    bool running() const { return running_; }
    // Why sampling stopped by itself (a driver failure), in words; empty otherwise.
    std::string failure() const;

    // For measuring: called on the sampling thread with each sample's beat and the time
    // it was taken. Set before start.
    std::function<void(Clock::time_point beat, Clock::time_point taken)> onSample;

private:
    void loop(Options options, Clock::time_point start, std::uint32_t mask);
    bool read(const Options& options, std::uint32_t& levels);

    card::PortDriver& driver_;
    Recording& recording_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    mutable std::mutex failureMutex_;
    std::string failure_;
};

} // namespace monitor
