/*
 * Turns trigger text into a Trigger and back, and filters a stream of line levels so that the sink
 * behind it hears of the time around triggers. While armed, events wait in held_, and those too
 * old for preUs are folded into heldLevels_ and heldPeriodUs_, the state at heldFromUs_. A trigger
 * replays the queue downstream, and later events pass straight through until one past endUs() ends
 * the capture. begin() has to come first and events in order of time, since the handlers compare
 * an event's time with the capture's end.
 */
#include "monitor/trigger.h"

#include <algorithm>

namespace monitor {

// Text with a colon is read as an edge, anything else as a pattern. The loop runs while at <=
// size, so an empty text or a trailing comma leaves an empty last term, which is refused.
// "A0=1,B3=0" has terms at 0 and 5; then at becomes 10, past the size of 9.
card::OrRefused<Trigger> parseTrigger(std::string_view text) {
    const auto refused = [&] {
        return card::Refusal::because(
            "a trigger is LINE:rising, LINE:falling or a pattern such as A0=1,B3=0, not '" +
            std::string(text) + "'");
    };
    Trigger trigger;
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        const std::optional<int> line = card::parseLineName(text.substr(0, colon));
        const std::string_view edge = text.substr(colon + 1);
        if (!line || (edge != "rising" && edge != "falling")) {
            return refused();
        }
        trigger.kind = edge == "rising" ? Trigger::Kind::Rising : Trigger::Kind::Falling;
        trigger.line = *line;
        return trigger;
    }
    trigger.kind = Trigger::Kind::Pattern;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string_view term = text.substr(at, comma - at);
        const std::optional<int> line = term.size() == 4 && term[2] == '='
                                            ? card::parseLineName(term.substr(0, 2))
                                            : std::nullopt;
        // A line already in mask is refused, so a pattern cannot ask for two levels of one line.
        if (!line || (term[3] != '0' && term[3] != '1') || ((trigger.mask >> *line) & 1)) {
            return refused();
        }
        trigger.mask |= 1u << *line;
        trigger.levels |= term[3] == '1' ? 1u << *line : 0u;
        at = comma + 1;
    }
    return trigger;
}

std::string triggerText(const Trigger& trigger) {
    switch (trigger.kind) {
    case Trigger::Kind::Rising:
        return lineName(trigger.line) + ":rising";
    case Trigger::Kind::Falling:
        return lineName(trigger.line) + ":falling";
    case Trigger::Kind::Pattern:
        break;
    }
    std::string text;
    for (int line = 0; line < kLines; ++line) {
        if ((trigger.mask >> line) & 1) {
            text += (text.empty() ? "" : ",") + lineName(line) +
                    (((trigger.levels >> line) & 1) ? "=1" : "=0");
        }
    }
    return text;
}

Capture::Capture(Sink& downstream, Options options)
    : downstream_(downstream)
    , options_(options) {}

std::optional<std::int64_t> Capture::endUs() const {
    if (state_ != State::Capturing || options_.postUs <= 0 || !triggeredUs_) {
        return std::nullopt;
    }
    return *triggeredUs_ + options_.postUs;
}

// For a pattern, levels_ must still hold the levels before this event: it fires on coming to the
// pattern, not on each change while it holds. change() therefore asks before it updates levels_.
bool Capture::fires(std::uint32_t levels, std::uint32_t changed) const {
    const Trigger& t = options_.trigger;
    switch (t.kind) {
    case Trigger::Kind::Rising:
        return ((changed & levels) >> t.line) & 1;
    case Trigger::Kind::Falling:
        return ((changed & ~levels) >> t.line) & 1;
    case Trigger::Kind::Pattern:
        return (levels & t.mask) == t.levels && (levels_ & t.mask) != t.levels;
    }
    return false;
}

void Capture::begin(std::int64_t us, std::uint32_t sampled, std::uint32_t levels) {
    sampled_ = sampled;
    levels_ = heldLevels_ = levels;
    heldFromUs_ = lastEndUs_ = us;
    held_.clear();
    state_ = State::Armed;
    begunDownstream_ = false;
    triggeredUs_.reset();
    captures_ = 0;
    const Trigger& t = options_.trigger;
    if (t.kind == Trigger::Kind::Pattern && (levels & t.mask) == t.levels) {
        fire(us); // the pattern holds from the start
    }
}

void Capture::hold(const Held& held) {
    held_.push_back(held);
}

// With preUs 1000 and changes at 500 and 2000, the second calls forget(1000): the change at 500
// leaves the queue and its levels become heldLevels_. A gap is judged by its end, so one that
// straddles the limit stays.
void Capture::forget(std::int64_t beforeUs) {
    while (!held_.empty()) {
        const Held& h = held_.front();
        // What happens at the capture's first moment is handed on as it happens there.
        if ((h.kind == Held::Kind::Gap ? h.toUs : h.us) >= beforeUs) {
            break;
        }
        if (h.kind == Held::Kind::Stretch) {
            heldPeriodUs_ = int(h.detail);
        } else {
            heldLevels_ = h.levels;
        }
        held_.pop_front();
    }
    // Never moves back: after a capture that ended at 5000, a limit of 4500 must not reach into
    // time already handed on.
    heldFromUs_ = std::max(heldFromUs_, beforeUs);
}

// Only the first capture begins the sink; later ones are joined on by a gap from the last end,
// left out when the kept time starts right there. A change that fired is already in the queue and
// is handed on with it.
void Capture::fire(std::int64_t us) {
    const std::int64_t from = heldFromUs_;
    if (!begunDownstream_) {
        begunDownstream_ = true;
        downstream_.begin(from, sampled_, heldLevels_);
        downstream_.stretch(from, heldPeriodUs_ != 0 ? heldPeriodUs_ : periodUs_);
    } else if (from > lastEndUs_) {
        downstream_.gap(lastEndUs_, from, GapCause::Trigger, heldLevels_);
    }
    for (const Held& h : held_) {
        switch (h.kind) {
        case Held::Kind::Stretch:
            downstream_.stretch(std::max(h.us, from), int(h.detail));
            break;
        case Held::Kind::Change:
            downstream_.change(h.us, h.levels, h.detail);
            break;
        case Held::Kind::Gap:
            downstream_.gap(std::max(h.us, from), h.toUs, GapCause(h.detail), h.levels);
            break;
        }
    }
    held_.clear();
    state_ = State::Capturing;
    triggeredUs_ = us;
}

void Capture::endCapture(std::int64_t at) {
    downstream_.reached(at);
    lastEndUs_ = at;
    ++captures_;
    state_ = options_.single ? State::Done : State::Armed;
    heldFromUs_ = at;
    heldLevels_ = levels_;
    heldPeriodUs_ = periodUs_;
    held_.clear();
}

// The handlers ask this before they treat an event as part of the capture. The end itself still
// belongs: with a trigger at 2000 and postUs 500, a change at 2500 goes through, and one at 2501
// ends the capture at 2500 and is then handled as armed or done.
bool Capture::endsBy(std::int64_t us) {
    const std::optional<std::int64_t> end = endUs();
    if (!end || us <= *end) {
        return false;
    }
    endCapture(*end);
    return true;
}

void Capture::stretch(std::int64_t us, int periodUs) {
    if (state_ == State::Capturing && !endsBy(us)) {
        downstream_.stretch(us, periodUs);
    } else if (state_ == State::Armed) {
        hold({Held::Kind::Stretch, us, us, 0, std::uint32_t(periodUs)});
    }
    // Set last, because endCapture() takes the old value as the period in force where the capture
    // ended.
    periodUs_ = periodUs;
}

void Capture::change(std::int64_t us, std::uint32_t levels, std::uint32_t changed) {
    if (state_ == State::Capturing && !endsBy(us)) {
        downstream_.change(us, levels, changed);
        levels_ = levels;
        return;
    }
    if (state_ == State::Done) {
        return;
    }
    const bool fired = fires(levels, changed);
    hold({Held::Kind::Change, us, us, levels, changed});
    levels_ = levels;
    forget(us - options_.preUs);
    if (fired) {
        fire(us);
    }
}

void Capture::gap(std::int64_t fromUs, std::int64_t toUs, GapCause cause, std::uint32_t levels) {
    if (state_ == State::Capturing && !endsBy(fromUs)) {
        const std::optional<std::int64_t> end = endUs();
        if (end && *end < toUs) {
            // The capture's end falls in the gap: it ends where the samples do.
            endCapture(fromUs);
            // The levels found after the gap replace those endCapture() took. With the end at 2500
            // and a gap from 2400 to 2700, the capture ends at 2400 and the next reaches back no
            // further than 2700.
            levels_ = heldLevels_ = levels;
            heldFromUs_ = toUs;
            return;
        }
        downstream_.gap(fromUs, toUs, cause, levels);
        levels_ = levels;
        return;
    }
    if (state_ == State::Done) {
        return;
    }
    // Levels that changed during a gap start no capture: they are taken over without asking
    // fires().
    hold({Held::Kind::Gap, fromUs, toUs, levels, std::uint32_t(cause)});
    levels_ = levels;
    forget(toUs - options_.preUs);
}

void Capture::reached(std::int64_t us) {
    if (state_ == State::Capturing && !endsBy(us)) {
        downstream_.reached(us);
    } else if (state_ == State::Armed) {
        forget(us - options_.preUs);
    }
}

} // namespace monitor
