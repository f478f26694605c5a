#pragma once

#include "monitor/sink.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace monitor {

// What the lines did, as the consumer keeps it: the levels at the beginning and, per line,
// the times its level changed; the gaps and the stretches of one period. It grows with
// the edges, not with the time it runs (8 bytes an edge, in fixed blocks: growing never
// copies what is there), and is the one copy of them: the window draws from it and
// exports it. Lives on the consumer's thread; the sampler never touches it.
class Recording final : public Sink {
public:
    struct Gap {
        std::int64_t fromUs = 0;
        std::int64_t toUs = 0;
        GapCause cause = GapCause::Overrun;
        bool operator==(const Gap&) const = default;
    };
    struct Stretch {
        std::int64_t us = 0;
        int periodUs = 0;
        bool operator==(const Stretch&) const = default;
    };
    // What one line did within a span of time: its level where the span begins, where it
    // ends, and how many times it changed in between.
    struct Span {
        bool first = false;
        bool last = false;
        std::size_t changes = 0;
    };

    void begin(std::int64_t us, std::uint32_t sampled, std::uint32_t levels) override;
    void stretch(std::int64_t us, int periodUs) override;
    void change(std::int64_t us, std::uint32_t levels, std::uint32_t changed) override;
    void gap(std::int64_t fromUs, std::int64_t toUs, GapCause cause, std::uint32_t levels) override;
    void reached(std::int64_t us) override;

    // Forgets everything.
    void clear();
    bool begun() const { return begun_; }
    std::int64_t beginUs() const { return beginUs_; }
    // The time up to which everything is known.
    std::int64_t endUs() const { return endUs_; }
    std::uint32_t sampled() const { return sampled_; }
    std::uint32_t initialLevels() const { return initial_; }
    std::uint32_t levels() const { return levels_; }

    // Edges seen at a time; a level found changed across a gap is not one.
    std::uint64_t edges(int line) const { return edgeCounts_[std::size_t(line)]; }
    std::uint64_t edges() const;
    const std::vector<Gap>& gaps() const { return gaps_; }
    const std::vector<Stretch>& stretches() const { return stretches_; }

    // A line's level at a time (its last change at or before us).
    bool levelAt(int line, std::int64_t us) const;
    std::uint32_t levelsAt(std::int64_t us) const;
    // The line over (fromUs, toUs].
    Span span(int line, std::int64_t fromUs, std::int64_t toUs) const;
    // One summary per column of a drawing: column c covers (fromUs + c * usPerColumn,
    // fromUs + (c + 1) * usPerColumn]. Costs a binary search per column at most.
    void columns(int line, std::int64_t fromUs, double usPerColumn, std::size_t count,
                 std::vector<Span>& out) const;
    // The nearest edge after us or before us on a line, skipping levels found at a gap's
    // end.
    std::optional<std::int64_t> nextEdge(int line, std::int64_t us) const;
    std::optional<std::int64_t> previousEdge(int line, std::int64_t us) const;
    // The gap covering us, if any; and the first gap ending after us.
    const Gap* gapAt(std::int64_t us) const;
    std::vector<Gap>::const_iterator gapAfter(std::int64_t us) const;

    // Tells sink everything, in the order the sampler told it.
    void replay(Sink& sink) const;

private:
    bool isGapEnd(std::int64_t us) const;

    bool begun_ = false;
    std::int64_t beginUs_ = 0;
    std::int64_t endUs_ = 0;
    std::uint32_t sampled_ = 0;
    std::uint32_t initial_ = 0;
    std::uint32_t levels_ = 0;
    // Per line, every time its level changed, gap ends included: its levels alternate.
    std::array<std::deque<std::int64_t>, kLines> changes_{};
    std::array<std::uint64_t, kLines> edgeCounts_{};
    std::vector<Gap> gaps_;
    std::vector<Stretch> stretches_;
};

} // namespace monitor
