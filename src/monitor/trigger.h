#pragma once

#include "card/refusal.h"
#include "monitor/sink.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace monitor {

// What starts a capture: a rising or a falling edge of one line, or the sampled lines
// coming to a pattern of levels (some lines high, some low, the rest any).
struct Trigger {
    enum class Kind { Rising, Falling, Pattern };
    Kind kind = Kind::Rising;
    int line = 0;             // Rising, Falling
    std::uint32_t mask = 0;   // Pattern: the lines that matter
    std::uint32_t levels = 0; // Pattern: their levels
    bool operator==(const Trigger&) const = default;
};

// "B3:rising", "B3:falling", or a pattern "A0=1,B3=0" (every line named once).
card::OrRefused<Trigger> parseTrigger(std::string_view text);
std::string triggerText(const Trigger& trigger);

// Passes on what the sampler saw only around triggers: while armed it keeps the last
// preUs of what it is told, and when the trigger comes it hands on that and what follows,
// for postUs after the trigger (0: for as long as it runs). After a capture it arms again
// (the time between two captures handed on as a gap), or, single, is done.
class Capture final : public Sink {
public:
    struct Options {
        Trigger trigger;
        std::int64_t preUs = 0;
        std::int64_t postUs = 0;
        bool single = false;
    };
    enum class State { Armed, Capturing, Done };

    Capture(Sink& downstream, Options options);

    void begin(std::int64_t us, std::uint32_t sampled, std::uint32_t levels) override;
    void stretch(std::int64_t us, int periodUs) override;
    void change(std::int64_t us, std::uint32_t levels, std::uint32_t changed) override;
    void gap(std::int64_t fromUs, std::int64_t toUs, GapCause cause, std::uint32_t levels) override;
    void reached(std::int64_t us) override;

    State state() const { return state_; }
    // When the last trigger came.
    std::optional<std::int64_t> triggeredUs() const { return triggeredUs_; }
    int captures() const { return captures_; }
    // Where the capture ends (a trigger and postUs); nothing while armed or unbounded.
    std::optional<std::int64_t> endUs() const;

private:
    struct Held {
        enum class Kind { Stretch, Change, Gap } kind;
        std::int64_t us;   // Gap: from
        std::int64_t toUs; // Gap only
        std::uint32_t levels;
        std::uint32_t detail; // Stretch: period; Change: lines changed; Gap: cause
    };

    bool fires(std::uint32_t levels, std::uint32_t changed) const;
    void hold(const Held& held);
    void forget(std::int64_t beforeUs);
    void fire(std::int64_t us);
    void endCapture(std::int64_t at);
    // Ends a capture that has run its length by us; true when it did.
    bool endsBy(std::int64_t us);

    Sink& downstream_;
    Options options_;
    State state_ = State::Armed;
    std::uint32_t sampled_ = 0;
    // While armed: the levels and period at the oldest time kept, and what came since.
    std::int64_t heldFromUs_ = 0;
    std::uint32_t heldLevels_ = 0;
    int heldPeriodUs_ = 0;
    std::deque<Held> held_;
    std::uint32_t levels_ = 0;
    int periodUs_ = 0;
    bool begunDownstream_ = false;
    std::int64_t lastEndUs_ = 0;
    std::optional<std::int64_t> triggeredUs_;
    int captures_ = 0;
};

} // namespace monitor
