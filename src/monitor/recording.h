#pragma once

#include "card/lines.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace monitor {

using card::kLines;
using card::lineName;

// One change of one line, at microseconds since the recording began.
struct Edge {
    std::int64_t us;
    int line;
    bool level;
    bool operator==(const Edge&) const = default;
};

// What the lines did: their levels at the start and every change since. It grows with
// the number of edges, not with the time it runs. Safe to share between the sampling
// thread, which adds, and the window, which reads.
class Recording {
public:
    using Clock = std::chrono::steady_clock;

    // Starts afresh at t = 0 with these levels (bit n is line n).
    void begin(Clock::time_point start, std::uint32_t levels, std::uint32_t inputs);
    // The levels read at time; the lines that changed become edges.
    void sample(Clock::time_point at, std::uint32_t levels, std::uint32_t mask);
    void overrun(std::uint64_t missed);

    struct Snapshot {
        std::uint32_t initial = 0;
        std::uint32_t inputs = 0; // which lines were sampled; the others were commanded
        std::uint32_t current = 0;
        std::vector<Edge> edges;
        std::int64_t lastSampleUs = 0;
        std::uint64_t samples = 0;
        std::uint64_t overruns = 0;
        std::array<std::uint64_t, kLines> edgeCounts{};
    };
    Snapshot snapshot() const;
    // The same without the edges, cheap enough to ask for at every redraw.
    Snapshot counts() const;
    bool started() const;
    // Forgets everything; the next start begins afresh.
    void clear();
    // The edges added since the last call, in order.
    std::vector<Edge> takeNew();
    std::int64_t usSince(Clock::time_point at) const;
    std::uint64_t overruns() const;

private:
    mutable std::mutex mutex_;
    Clock::time_point start_{};
    Snapshot data_;
    std::size_t taken_ = 0;
};

// IEEE 1364 value change dump: one 1-bit wire per line, A0..C7, timescale 1 us.
std::string vcd(const Recording::Snapshot& recording, const std::string& date,
                const std::string& version);
// Edges only: time in seconds, line, level.
std::string csv(const Recording::Snapshot& recording);
// "<seconds, 6 decimals> <line> rising|falling"
std::string edgeLine(const Edge& edge);

} // namespace monitor
