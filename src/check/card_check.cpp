#include "check/card_check.h"

#include "card/address.h"
#include "card/encoding.h"
#include "card/hex_text.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace check {
namespace {

using card::kLines;
using card::lineBit;
using card::lineName;

int portOf(int pin) {
    return static_cast<int>(card::portOfLine(pin));
}

// The smallest k with 2^k >= n + 2: enough bits for the codes 1..n, none all 0 or all 1.
int codeBits(int n) {
    int k = 1;
    while ((1 << k) < n + 2) {
        ++k;
    }
    return k;
}

std::string pinList(const std::vector<int>& pins) {
    std::string text;
    for (const int pin : pins) {
        text += (text.empty() ? "" : ", ") + lineName(pin);
    }
    return text;
}

} // namespace

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Pass:
        return "pass";
    case Outcome::StuckHigh:
        return "stuck-high";
    case Outcome::StuckLow:
        return "stuck-low";
    case Outcome::Short:
        return "short";
    case Outcome::Crossed:
        return "crossed";
    case Outcome::Open:
        return "open";
    case Outcome::Unused:
        break;
    }
    return "unused";
}

const char* verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return "pass";
    case Verdict::Fail:
        return "fail";
    case Verdict::NotTested:
        break;
    }
    return "not-tested";
}

const char* verdictCaption(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return "PASS";
    case Verdict::Fail:
        return "FAIL";
    case Verdict::NotTested:
        break;
    }
    return "NOT TESTED";
}

// One direction of the plug: which pin drives and which reads each net.
struct CardCheck::Phase {
    std::vector<int> drivers;
    std::vector<int> receivers;
    std::vector<int> unused;
    std::int16_t control = card::kAllInputsControl;
    std::vector<Vector> vectors;
    std::size_t detection = 0; // the first vectors, the true/complement codes
    bool diagnosing = false;
    bool started = false;
    std::vector<std::uint32_t> levels; // what the read pins carried, per vector applied
    // Pins in no cable found shorted to a net here, with that net's pins.
    std::vector<std::pair<int, std::vector<int>>> unusedShorts;

    int nets() const { return static_cast<int>(drivers.size()); }
    std::vector<int> netPins(int net) const {
        const int a = drivers[std::size_t(net)];
        const int b = receivers[std::size_t(net)];
        return {std::min(a, b), std::max(a, b)};
    }
};

CardCheck::CardCheck(card::PortDriver& driver, Options options, Settle settle)
    : driver_(driver)
    , options_(std::move(options))
    , settle_(std::move(settle)) {
    planPhases();
}

CardCheck::~CardCheck() = default;

void CardCheck::planPhases() {
    for (int direction = 0; direction < 2; ++direction) {
        Phase phase;
        for (const card::Cable& cable : options_.plug.cables()) {
            for (int i = 0; i < cable.count; ++i) {
                phase.drivers.push_back(direction == 0 ? cable.first + i : cable.second + i);
                phase.receivers.push_back(direction == 0 ? cable.second + i : cable.first + i);
            }
        }
        for (int pin = 0; pin < kLines; ++pin) {
            if (!options_.plug.wires(pin)) {
                phase.unused.push_back(pin);
            }
        }
        card::ControlWordBits bits;
        bits.PaIn = bits.PbIn = bits.PcLowerIn = bits.PcUpperIn = 1;
        for (const int pin : phase.drivers) {
            switch (card::groupOf(pin)) {
            case card::Group::A:
                bits.PaIn = 0;
                break;
            case card::Group::B:
                bits.PbIn = 0;
                break;
            case card::Group::CLow:
                bits.PcLowerIn = 0;
                break;
            case card::Group::CHigh:
                bits.PcUpperIn = 0;
                break;
            }
        }
        bits.ModeSetFlag = 1;
        phase.control = card::controlWord(bits);

        const int n = phase.nets();
        const int k = codeBits(n);
        for (int complement = 0; complement < 2 && n > 0; ++complement) {
            for (int v = 0; v < k; ++v) {
                Vector vector;
                for (int net = 0; net < n; ++net) {
                    vector.drive.push_back((((net + 1) >> v) & 1) ^ complement);
                }
                phase.vectors.push_back(vector);
            }
        }
        phase.detection = phase.vectors.size();
        phases_.push_back(std::move(phase));
    }
}

double CardCheck::progress() const {
    std::size_t planned = 1; // the presence check
    std::size_t done = presenceChecked_ ? 1 : 0;
    for (std::size_t i = 0; i < phases_.size(); ++i) {
        planned += phases_[i].vectors.size();
        done += i < phase_ ? phases_[i].vectors.size() : (i == phase_ ? next_ : 0);
    }
    return finished_ ? 1.0 : double(done) / double(planned);
}

bool CardCheck::write(std::int16_t port, std::int16_t value) {
    ++result_.driverCalls;
    if (driver_.Out8255(port, value) < 0) {
        return driverFailed("writing " + card::hexText(unsigned(value) & 0xFF, 2) + " hex to " +
                            card::hexAddress(port));
    }
    return true;
}

bool CardCheck::read(std::int16_t port, std::int16_t& value) {
    ++result_.driverCalls;
    value = driver_.In8255(port);
    if (!card::isByte(value)) {
        return driverFailed("reading " + card::hexAddress(port));
    }
    return true;
}

bool CardCheck::driverFailed(const std::string& what) {
    std::string reason = "the card driver failed " + what;
    if (const std::string why = driver_.lastFailure(); !why.empty()) {
        reason += ": " + why;
    }
    end(Verdict::NotTested, reason);
    return false;
}

bool CardCheck::presence() {
    const card::PortMap map = card::portMap(options_.base);
    // Port A alone drives: whatever the plug joins it to is an input.
    if (!write(map.control, card::kPortAOutputControl)) {
        return false;
    }
    for (const std::int16_t pattern : {0x55, 0xAA}) {
        std::int16_t back = 0;
        if (!write(map[card::Port::A], pattern) || !read(map[card::Port::A], back)) {
            return false;
        }
        if (back != pattern) {
            end(Verdict::NotTested, "no card answers at " + card::hexText(unsigned(options_.base)) +
                                        " hex: port A read back " +
                                        card::hexText(unsigned(back), 2) + " after " +
                                        card::hexText(unsigned(pattern), 2) +
                                        " was written (an empty bus reads FF and keeps nothing)");
            return false;
        }
    }
    return true;
}

bool CardCheck::step() {
    if (finished_) {
        return false;
    }
    if (!cancelReason_.empty()) {
        end(Verdict::NotTested, cancelReason_);
        return false;
    }
    if (!presenceChecked_) {
        presenceChecked_ = true;
        return presence();
    }
    while (phase_ < phases_.size() && next_ >= phases_[phase_].vectors.size()) {
        finishPhase(phases_[phase_]);
        if (next_ < phases_[phase_].vectors.size()) {
            break; // diagnosis vectors were added
        }
        ++phase_;
        next_ = 0;
    }
    if (phase_ >= phases_.size()) {
        conclude();
        return false;
    }
    Phase& phase = phases_[phase_];
    const Vector vector = phase.vectors[next_++];
    return applyVector(phase, vector);
}

const CheckResult& CardCheck::run() {
    while (step()) {
    }
    return result_;
}

void CardCheck::cancel(std::string reason) {
    cancelReason_ = reason.empty() ? std::string("cancelled") : std::move(reason);
}

bool CardCheck::applyVector(Phase& phase, const Vector& vector) {
    const card::PortMap map = card::portMap(options_.base);
    if (!phase.started) {
        phase.started = true;
        if (!write(map.control, phase.control)) {
            return false;
        }
    }
    std::array<int, card::kPortCount> bytes{};
    std::array<bool, card::kPortCount> written{};
    for (int net = 0; net < phase.nets(); ++net) {
        const int pin = phase.drivers[std::size_t(net)];
        written[std::size_t(portOf(pin))] = true;
        if (vector.drive[std::size_t(net)]) {
            bytes[std::size_t(portOf(pin))] |= 1 << (pin % 8);
        }
    }
    std::array<bool, card::kPortCount> readBack{};
    for (const auto* pins : {&phase.receivers, &phase.unused}) {
        for (const int pin : *pins) {
            readBack[std::size_t(portOf(pin))] = true;
        }
    }
    for (int port = 0; port < card::kPortCount; ++port) {
        if (written[std::size_t(port)] &&
            !write(map[card::kPorts[std::size_t(port)]], std::int16_t(bytes[std::size_t(port)]))) {
            return false;
        }
    }
    if (settle_ && options_.settleMicroseconds > 0) {
        settle_(options_.settleMicroseconds);
    }
    std::uint32_t levels = 0;
    for (int port = 0; port < card::kPortCount; ++port) {
        std::int16_t value = 0;
        if (readBack[std::size_t(port)]) {
            if (!read(map[card::kPorts[std::size_t(port)]], value)) {
                return false;
            }
            levels |= card::toLines(card::kPorts[std::size_t(port)], std::uint8_t(value));
        }
    }
    phase.levels.push_back(levels);
    ++result_.vectors;
    return true;
}

bool CardCheck::detectionFailed(const Phase& phase) const {
    for (std::size_t v = 0; v < phase.detection; ++v) {
        const std::uint32_t levels = phase.levels[v];
        for (int net = 0; net < phase.nets(); ++net) {
            const bool high = levels & lineBit(phase.receivers[std::size_t(net)]);
            if (high != bool(phase.vectors[v].drive[std::size_t(net)])) {
                return true;
            }
        }
        for (const int pin : phase.unused) {
            if (!(levels & lineBit(pin))) {
                return true; // nothing drives it: it floats high
            }
        }
    }
    return false;
}

void CardCheck::finishPhase(Phase& phase) {
    if (!phase.diagnosing && detectionFailed(phase)) {
        phase.diagnosing = true;
        const int n = phase.nets();
        phase.vectors.push_back({std::vector<int>(std::size_t(n), 1)});
        phase.vectors.push_back({std::vector<int>(std::size_t(n), 0)});
        for (int level = 0; level < 2; ++level) { // walking zero, then walking one
            for (int j = 0; j < n; ++j) {
                Vector vector{std::vector<int>(std::size_t(n), 1 - level)};
                vector.drive[std::size_t(j)] = level;
                phase.vectors.push_back(vector);
            }
        }
        return;
    }
    for (int net = 0; net < phase.nets(); ++net) {
        result_.pins[std::size_t(phase.receivers[std::size_t(net)])] = {
            Outcome::Pass, {}, {}, true};
    }
    for (const int pin : phase.unused) {
        PinResult& r = result_.pins[std::size_t(pin)];
        if (!r.known) {
            r = {Outcome::Unused, {}, "in no cable of the plug", true};
        }
    }
    if (phase.diagnosing) {
        diagnose(phase);
    }
}

void CardCheck::diagnose(const Phase& phase) {
    const int n = phase.nets();
    const std::size_t first = phase.detection;
    const auto level = [&](std::size_t vector, int pin) {
        return (phase.levels[first + vector] & lineBit(pin)) != 0;
    };
    // The nets under whose walking zero the pin reads low, and under whose walking one it
    // reads high.
    const auto walking = [&](int pin, int level0) {
        std::set<int> nets;
        for (int j = 0; j < n; ++j) {
            if (level(2 + std::size_t(level0 * n + j), pin) == bool(level0)) {
                nets.insert(j);
            }
        }
        return nets;
    };
    const auto pinsOf = [&](const std::set<int>& nets, int except) {
        std::vector<int> pins;
        for (const int net : nets) {
            if (net != except) {
                for (const int pin : phase.netPins(net)) {
                    pins.push_back(pin);
                }
            }
        }
        std::sort(pins.begin(), pins.end());
        return pins;
    };

    const auto classify = [&](int pin, int ownNet) -> std::optional<PinResult> {
        const bool highWhenAllHigh = level(0, pin);
        const bool highWhenAllLow = level(1, pin);
        const std::string net = ownNet >= 0 ? " (net " + pinList(phase.netPins(ownNet)) + ")" : "";
        if (!highWhenAllHigh) {
            return PinResult{Outcome::StuckLow,
                             {},
                             lineName(pin) +
                                 (ownNet >= 0 ? " stays low whatever drives its net" + net
                                              : std::string(" reads low though nothing drives it")),
                             true};
        }
        const std::set<int> zeros = walking(pin, 0);
        if (ownNet < 0) {
            if (zeros.empty()) {
                return std::nullopt; // floats high, as a line in no cable should
            }
            const std::vector<int> with = pinsOf(zeros, -1);
            return PinResult{Outcome::Short, with,
                             lineName(pin) + ", in no cable, follows " + pinList(with) +
                                 ": shorted to them",
                             true};
        }
        if (highWhenAllLow) {
            return PinResult{Outcome::StuckHigh,
                             {},
                             lineName(pin) + " stays high whatever drives its net" + net +
                                 ": stuck high, or an open wire (with pull-ups a broken wire "
                                 "floats high)",
                             true};
        }
        // Low wins a fight on most cards (wired AND); where high wins, the walking ones tell.
        const std::set<int> group = zeros.empty() ? walking(pin, 1) : zeros;
        if (group.empty()) {
            return PinResult{Outcome::Short,
                             {},
                             lineName(pin) + net + " follows no single net: shorted to several",
                             true};
        }
        if (group == std::set<int>{ownNet}) {
            return PinResult{Outcome::Pass, {}, {}, true};
        }
        if (group.size() == 1) {
            const int from = phase.drivers[std::size_t(*group.begin())];
            return PinResult{Outcome::Crossed,
                             {from},
                             lineName(pin) + " carries the signal of " + lineName(from) +
                                 " instead of its own" + net,
                             true};
        }
        const std::vector<int> with = pinsOf(group, ownNet);
        return PinResult{Outcome::Short, with,
                         lineName(pin) + net + " follows the nets of " + pinList(with) +
                             ": shorted to them",
                         true};
    };

    for (int net = 0; net < n; ++net) {
        const int pin = phase.receivers[std::size_t(net)];
        if (auto r = classify(pin, net)) {
            result_.pins[std::size_t(pin)] = *r;
        }
    }
    for (const int pin : phase.unused) {
        if (auto r = classify(pin, -1)) {
            result_.pins[std::size_t(pin)] = *r;
            if (r->outcome == Outcome::Short) {
                // The nets it is shorted to are involved too.
                for (const int other : r->with) {
                    PinResult& o = result_.pins[std::size_t(other)];
                    if (o.outcome == Outcome::Pass || !o.known) {
                        o = {Outcome::Short, {}, {}, true};
                    }
                    if (o.outcome == Outcome::Short &&
                        std::find(o.with.begin(), o.with.end(), pin) == o.with.end()) {
                        o.with.push_back(pin);
                        std::sort(o.with.begin(), o.with.end());
                        o.detail = lineName(other) + " is shorted to " + pinList(o.with);
                    }
                }
            }
        }
    }
}

void CardCheck::conclude() {
    const bool failed =
        std::any_of(result_.pins.begin(), result_.pins.end(), [](const PinResult& r) {
            return r.outcome != Outcome::Pass && r.outcome != Outcome::Unused;
        });
    end(failed ? Verdict::Fail : Verdict::Pass);
}

void CardCheck::end(Verdict verdict, std::string reason) {
    if (finished_) {
        return;
    }
    finished_ = true;
    result_.verdict = verdict;
    result_.reason = std::move(reason);
    // Nothing is left driven on the plug when it is pulled. A failing driver is still
    // asked: it may have failed only once.
    ++result_.driverCalls;
    driver_.Out8255(card::portMap(options_.base).control, card::kAllInputsControl);
}

} // namespace check
