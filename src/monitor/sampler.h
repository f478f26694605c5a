#pragma once

#include "card/port_driver.h"
#include "card/refusal.h"
#include "monitor/sample_queue.h"
#include "monitor/sink.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace monitor {

using Clock = std::chrono::steady_clock;

// How the sampler tells the time and waits for its beats: the system's clock and a sleep
// to an absolute deadline by default; a test or another platform's timer gives its own.
struct Timing {
    std::function<Clock::time_point()> now;
    // Waits until deadline, or less once stop is requested; false when stop was asked.
    std::function<bool(Clock::time_point deadline, const std::stop_token& stop)> sleepUntil;

    // steady_clock, and a wait on a condition that stop wakes at once. On Linux the
    // thread's timer slack is 1 ns, so a wait ends within microseconds of its deadline.
    static Timing system();
};

// What the sampler has done, as the consumer may ask at any time.
struct SamplerTotals {
    std::uint64_t samples = 0;  // samples taken
    std::uint64_t overruns = 0; // beats that went by while the thread could not run
    std::uint64_t lost = 0;     // samples taken but not handed over: the queue was full
    std::int64_t knownUs = 0;   // everything up to here has been handed over
};

// Samples the card's ports on a thread of its own, on a fixed beat, so the windows'
// drawing and their timers neither disturb it nor are disturbed by it. Each sample is
// stamped with the middle of its reads. A beat it could not keep is an overrun, counted
// and handed on as a gap, never filled in. What it sees goes through a bounded lock-free
// queue: the sampling thread never waits on storage or on a reader, and samples that do
// not fit are counted as lost and handed on as a gap once they fit again. Every card
// call goes to the driver it is given, which must be the program's one serialized way to
// the card.
class Sampler {
public:
    struct Options {
        std::int16_t base = 0x300;
        int periodUs = 1000;
        std::array<bool, 3> sampledPorts{true, true, true}; // A, B, C
        // Ends sampling by itself after the last beat within this long; 0: until stopped.
        std::int64_t durationUs = 0;
        // Asks for a real-time scheduling class for the sampling thread.
        bool realtime = false;
    };
    static constexpr std::size_t kQueueCapacity = 1 << 16;

    explicit Sampler(card::PortDriver& driver, Timing timing = Timing::system(),
                     std::size_t queueCapacity = kQueueCapacity);
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // Takes a first sample here, on the calling thread, then samples on a thread of its
    // own. A recording not begun yet begins at 0 now; one begun goes on, the time between
    // marked as a pause. Refused, and nothing started, when that first read fails.
    card::Refusal start(const Options& options);
    // Pauses: wakes the sampling thread from its wait and joins it, at most one sample
    // late. A gap open at that moment stays open, to become part of the pause.
    void stop();
    // Stops for good and hands everything seen to sink (the consumer's), an open gap
    // closed at the last sample. Returns the time up to which sink knows everything.
    std::int64_t finish(Sink& sink);
    bool running() const { return running_.load(std::memory_order_acquire); }
    // Forgets the recording: the next start begins a new one at 0. Not while running.
    void reset();
    // The period from the next beat on, without a pause; a new stretch is handed on.
    void setPeriodUs(int periodUs);
    // Why sampling stopped by itself (a driver failure); nothing otherwise.
    std::optional<std::string> failure() const;
    // Why the real-time class asked for was refused; nothing when granted or not asked.
    std::optional<std::string> realtimeRefused() const;

    SamplerTotals totals() const;
    // Hands everything taken so far to sink, in order. One consumer thread only. Returns
    // the time up to which sink now knows everything.
    std::int64_t drain(Sink& sink);

    // For measuring: called on the sampling thread with each sample's beat and the time
    // it was taken. Set before start.
    std::function<void(Clock::time_point beat, Clock::time_point taken)> onSample;

private:
    struct Sample {
        std::int64_t us = 0;
        std::uint32_t levels = 0;
    };
    // Samples whose changes are not handed over yet: a gap from fromUs to last.
    struct OpenGap {
        std::int64_t fromUs = 0;
        GapCause cause = GapCause::Overrun;
        Sample last;
    };

    // One sample's reads and the middle of their time; nothing when a read failed.
    struct Read {
        std::uint32_t levels = 0;
        Clock::time_point stamp{};
    };
    void loop(std::stop_token stop, Options options, Clock::time_point firstBeat);
    std::optional<Read> read(const std::array<bool, 3>& ports, std::int16_t base);
    // The sampling thread's part: a sample taken on its beat or late.
    void take(const Sample& sample, bool late);
    bool flushGap();
    bool pushStretch(std::int64_t us);
    void publish(std::int64_t knownUs);
    std::int64_t usSince(Clock::time_point at) const;

    card::PortDriver& driver_;
    Timing timing_;
    SampleQueue queue_;
    std::jthread thread_;
    std::atomic<bool> running_{false};
    std::atomic<int> periodUs_{1000};

    // Sampler state, owned by whichever thread samples: start() before the thread runs,
    // the thread after.
    bool begun_ = false;
    Clock::time_point origin_{};
    std::uint32_t sampledLines_ = 0;
    Sample previous_;
    std::optional<OpenGap> gap_;
    int stretchPeriodUs_ = 0;
    bool stretchPending_ = false;

    std::atomic<std::uint64_t> samples_{0};
    std::atomic<std::uint64_t> overruns_{0};
    std::atomic<std::uint64_t> lost_{0};
    std::atomic<std::int64_t> knownUs_{0};

    // Consumer state: the levels the sink was last told, and a gap being handed over.
    std::uint32_t consumerLevels_ = 0;
    std::int64_t consumerGapFrom_ = 0;
    GapCause consumerGapCause_ = GapCause::Overrun;

    mutable std::mutex reportMutex_;
    std::optional<std::string> failure_;
    std::optional<std::string> realtimeRefused_;
};

} // namespace monitor
