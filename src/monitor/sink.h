#pragma once

#include "card/lines.h"

#include <cstdint>

namespace monitor {

using card::kLines;
using card::lineName;

// Why a stretch of time has no samples to show: the sampler woke too late for its beats
// (overrun), the hand-over to storage was full (lost samples), sampling was paused, or a
// trigger was being waited for between two captures.
enum class GapCause : std::uint8_t { Overrun, Full, Pause, Trigger };
const char* gapCauseName(GapCause cause);

// What the sampler saw, in time order, as its consumers take it: the recording behind the
// window, the VCD and CSV written as a run goes, the edges printed. Times are microseconds
// since sampling began; levels and line sets are 24-bit words, bit n for line n.
class Sink {
public:
    virtual ~Sink() = default;
    // A recording begins at us with these lines sampled, at these levels.
    virtual void begin(std::int64_t us, std::uint32_t sampled, std::uint32_t levels) = 0;
    // From us on samples are taken every periodUs: at the beginning and at every change of
    // the period.
    virtual void stretch(std::int64_t us, int periodUs) = 0;
    // The lines in changed took the levels given (every sampled line's level) at us.
    virtual void change(std::int64_t us, std::uint32_t levels, std::uint32_t changed) = 0;
    // Nothing is known of any sampled line after fromUs until toUs, where they had these
    // levels; whatever changed in between is not an edge with a time.
    virtual void gap(std::int64_t fromUs, std::int64_t toUs, GapCause cause,
                     std::uint32_t levels) = 0;
    // Everything up to us has been told: a writer may mark the time and flush.
    virtual void reached(std::int64_t us) { (void)us; }
};

} // namespace monitor
