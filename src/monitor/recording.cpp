/*
 * Stores a recording as the starting levels and, for each line, the times at which it flipped, so
 * a level at a given time follows from whether the number of flips up to then is odd. begin()
 * starts it; change(), gap() and stretch() then append, and must come in time order because the
 * queries use binary search. Flips discovered after a gap are stamped at its end, and count for
 * levels but not as edges. replay() merges the lists back into one ordered stream of events for a
 * Sink.
 */
#include "monitor/recording.h"

#include <algorithm>
#include <limits>

namespace monitor {

void Recording::clear() {
    *this = Recording();
}

void Recording::begin(std::int64_t us, std::uint32_t sampled, std::uint32_t levels) {
    clear();
    begun_ = true;
    beginUs_ = endUs_ = us;
    sampled_ = sampled;
    // Lines not sampled are stored as low, and the later masks keep them without changes.
    initial_ = levels_ = levels & sampled;
}

void Recording::stretch(std::int64_t us, int periodUs) {
    // Only a new period adds an entry, so a stretch lasts until the next entry, across gaps too.
    if (!stretches_.empty() && stretches_.back().periodUs == periodUs) {
        return; // the same period going on after a pause
    }
    stretches_.push_back({us, periodUs});
}

// Set bits in changed must be the lines that really flipped since the last call: each adds one
// flip time, and a wrong bit would invert every later level of that line.
void Recording::change(std::int64_t us, std::uint32_t levels, std::uint32_t changed) {
    changed &= sampled_;
    for (int line = 0; line < kLines; ++line) {
        if ((changed >> line) & 1) {
            changes_[std::size_t(line)].push_back(us);
            ++edgeCounts_[std::size_t(line)];
        }
    }
    levels_ = levels & sampled_;
    endUs_ = std::max(endUs_, us);
}

void Recording::gap(std::int64_t fromUs, std::int64_t toUs, GapCause cause, std::uint32_t levels) {
    // What happened inside the gap is unknown, so only the net difference is stored. A line that
    // flipped twice leaves no trace, and edgeCounts_ stays as it was.
    const std::uint32_t changed = (levels ^ levels_) & sampled_;
    for (int line = 0; line < kLines; ++line) {
        if ((changed >> line) & 1) {
            changes_[std::size_t(line)].push_back(toUs);
        }
    }
    levels_ = levels & sampled_;
    // Gaps of 100 to 200 and 200 to 300 become one of 100 to 300 that keeps the first cause. Flips
    // stamped at 200 stay in the list, now inside the merged gap.
    if (!gaps_.empty() && gaps_.back().toUs >= fromUs) {
        gaps_.back().toUs = toUs; // one gap after another is one gap
    } else {
        gaps_.push_back({fromUs, toUs, cause});
    }
    endUs_ = std::max(endUs_, toUs);
}

void Recording::reached(std::int64_t us) {
    if (begun_) {
        endUs_ = std::max(endUs_, us);
    }
}

std::uint64_t Recording::edges() const {
    std::uint64_t total = 0;
    for (const std::uint64_t count : edgeCounts_) {
        total += count;
    }
    return total;
}

bool Recording::levelAt(int line, std::int64_t us) const {
    const auto& times = changes_[std::size_t(line)];
    // A flip at exactly us counts as done. For a line starting low with flips at 10 and 20, time
    // 10 gives one flip and high, time 20 gives two and low.
    const auto changes = std::upper_bound(times.begin(), times.end(), us) - times.begin();
    return (((initial_ >> line) & 1) != 0) != (changes % 2 == 1);
}

std::uint32_t Recording::levelsAt(std::int64_t us) const {
    std::uint32_t levels = 0;
    for (int line = 0; line < kLines; ++line) {
        levels |= levelAt(line, us) ? 1u << line : 0u;
    }
    return levels & sampled_;
}

// Covers the flips after fromUs up to and including toUs, so adjoining spans count none twice.
// Starting low with flips at 10, 20 and 30, the span from 10 to 25 begins high, has one change and
// ends low.
Recording::Span Recording::span(int line, std::int64_t fromUs, std::int64_t toUs) const {
    const auto& times = changes_[std::size_t(line)];
    const auto first = std::upper_bound(times.begin(), times.end(), fromUs);
    const auto last = std::upper_bound(first, times.end(), toUs);
    const bool initial = ((initial_ >> line) & 1) != 0;
    Span span;
    span.first = initial != ((first - times.begin()) % 2 == 1);
    span.changes = std::size_t(last - first);
    span.last = span.first != (span.changes % 2 == 1);
    return span;
}

void Recording::columns(int line, std::int64_t fromUs, double usPerColumn, std::size_t count,
                        std::vector<Span>& out) const {
    out.resize(count);
    const auto& times = changes_[std::size_t(line)];
    auto at = std::upper_bound(times.begin(), times.end(), fromUs);
    bool level = (((initial_ >> line) & 1) != 0) != ((at - times.begin()) % 2 == 1);
    for (std::size_t column = 0; column < count; ++column) {
        // Each end is computed from fromUs, not added to the last one, so rounding does not build
        // up: 2.5 us a column gives ends at 2, 5, 7 and 10.
        const auto end = fromUs + std::int64_t(usPerColumn * double(column + 1));
        Span& span = out[column];
        span.first = level;
        // Most columns of a quiet line cost one comparison; a busy one a binary search.
        const auto next =
            at == times.end() || *at > end ? at : std::upper_bound(at, times.end(), end);
        span.changes = std::size_t(next - at);
        level = level != (span.changes % 2 == 1);
        span.last = level;
        at = next;
    }
}

std::vector<Recording::Gap>::const_iterator Recording::gapAfter(std::int64_t us) const {
    // Finds the first gap ending after us; gaps_ is ordered by end because touching gaps are
    // merged.
    return std::upper_bound(gaps_.begin(), gaps_.end(), us,
                            [](std::int64_t t, const Gap& gap) { return t < gap.toUs; });
}

const Recording::Gap* Recording::gapAt(std::int64_t us) const {
    const auto gap = gapAfter(us);
    // Both ends are outside: for a gap of 100 to 200, time 150 is in it but 100 and 200 are not.
    return gap != gaps_.end() && gap->fromUs < us ? &*gap : nullptr;
}

bool Recording::isGapEnd(std::int64_t us) const {
    // (from, to]: a change stamped there was found at the gap's end, not seen happen.
    const auto gap = std::lower_bound(gaps_.begin(), gaps_.end(), us,
                                      [](const Gap& g, std::int64_t t) { return g.toUs < t; });
    return gap != gaps_.end() && gap->fromUs < us && us <= gap->toUs;
}

std::optional<std::int64_t> Recording::nextEdge(int line, std::int64_t us) const {
    const auto& times = changes_[std::size_t(line)];
    // Searches strictly after us, so passing the returned time back in steps on to the following
    // edge.
    for (auto at = std::upper_bound(times.begin(), times.end(), us); at != times.end(); ++at) {
        if (!isGapEnd(*at)) {
            return *at;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> Recording::previousEdge(int line, std::int64_t us) const {
    const auto& times = changes_[std::size_t(line)];
    // lower_bound leaves out a flip at us itself, so stepping backwards moves on as well.
    for (auto at = std::lower_bound(times.begin(), times.end(), us); at != times.begin();) {
        --at;
        if (!isGapEnd(*at)) {
            return *at;
        }
    }
    return std::nullopt;
}

void Recording::replay(Sink& sink) const {
    if (!begun_) {
        return;
    }
    sink.begin(beginUs_, sampled_, initial_);
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    std::array<std::size_t, kLines> next{};
    const auto headOf = [&](int line) {
        const auto& times = changes_[std::size_t(line)];
        return next[std::size_t(line)] < times.size() ? times[next[std::size_t(line)]] : kNever;
    };
    std::uint32_t levels = initial_;
    // Takes every line's changes up to and including us into levels; the lines changed.
    const auto takeUpTo = [&](std::int64_t us) {
        std::uint32_t changed = 0;
        for (int line = 0; line < kLines; ++line) {
            // A used-up line's head is kNever, so us must be less than that or this loop would not
            // end; both callers check for it first.
            while (headOf(line) <= us) {
                changed ^= 1u << line;
                ++next[std::size_t(line)];
            }
        }
        levels ^= changed;
        return changed;
    };
    auto gap = gaps_.begin();
    auto stretch = stretches_.begin();
    for (;;) {
        std::int64_t at = kNever;
        for (int line = 0; line < kLines; ++line) {
            at = std::min(at, headOf(line));
        }
        const std::int64_t gapAt = gap != gaps_.end() ? gap->fromUs : kNever;
        const std::int64_t stretchAt = stretch != stretches_.end() ? stretch->us : kNever;
        // On equal times a stretch goes first, so the sink knows the period before the change or
        // gap that follows.
        if (stretchAt != kNever && stretchAt <= std::min(at, gapAt)) {
            sink.stretch(stretch->us, stretch->periodUs);
            ++stretch;
        } else if (at != kNever && at <= gapAt) {
            // Two flips of one line at the same time cancel out, and then there is no change to
            // report.
            if (const std::uint32_t changed = takeUpTo(at)) {
                sink.change(at, levels, changed);
            }
        } else if (gapAt != kNever) {
            // Flips stamped within the gap or at its end are taken here, so they reach the sink as
            // the gap's levels and not as changes. A flip at the gap's start has already gone out,
            // by the comparison above.
            takeUpTo(gap->toUs);
            sink.gap(gap->fromUs, gap->toUs, gap->cause, levels);
            ++gap;
        } else {
            break;
        }
    }
    // Sent last, so the sink also learns of quiet time after the final event.
    sink.reached(endUs_);
}

} // namespace monitor
