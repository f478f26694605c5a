#include "check/card_check.h"

#include "card/address.h"
#include "card/encoding.h"
#include "card/hex_text.h"

#include <algorithm>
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

card::Port portOfGroup(card::Group group) {
    return group == card::Group::A   ? card::Port::A
           : group == card::Group::B ? card::Port::B
                                     : card::Port::C;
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

std::string hex2(unsigned value) {
    return card::hexText(value & 0xFF, 2) + " hex";
}

bool isStuck(Outcome outcome) {
    return outcome == Outcome::StuckHigh || outcome == Outcome::StuckLow;
}

// The two patterns the probe writes: every bit both ways, neighbours apart.
constexpr std::uint8_t kProbePatterns[2] = {0x55, 0xAA};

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
        return "unused";
    case Outcome::Marginal:
        return "marginal";
    case Outcome::Intermittent:
        return "intermittent";
    case Outcome::DeadPort:
        return "dead-port";
    case Outcome::LatchNotCleared:
        return "latch-not-cleared";
    case Outcome::NotTested:
        break;
    }
    return "not-tested";
}

const char* outcomeMeaning(Outcome outcome) {
    switch (outcome) {
    case Outcome::Pass:
        return "reads what its wire carries";
    case Outcome::StuckHigh:
        return "stays high (or its wire is open)";
    case Outcome::StuckLow:
        return "stays low";
    case Outcome::Short:
        return "shorted to the pins named";
    case Outcome::Crossed:
        return "carries another pin's signal";
    case Outcome::Open:
        return "its wire is broken";
    case Outcome::Unused:
        return "in no cable of the plug";
    case Outcome::Marginal:
        return "reads otherwise at a longer settle";
    case Outcome::Intermittent:
        return "reads otherwise from run to run";
    case Outcome::DeadPort:
        return "its port does not answer as written";
    case Outcome::LatchNotCleared:
        return "a mode set left its latch set";
    case Outcome::NotTested:
        break;
    }
    return "the check did not finish it";
}

const char* outcomeSymbol(Outcome outcome) {
    switch (outcome) {
    case Outcome::Pass:
        return "\u2713"; // check mark
    case Outcome::StuckHigh:
        return "H";
    case Outcome::StuckLow:
        return "L";
    case Outcome::Short:
        return "S";
    case Outcome::Crossed:
        return "X";
    case Outcome::Open:
        return "O";
    case Outcome::Unused:
        return "-";
    case Outcome::Marginal:
        return "M";
    case Outcome::Intermittent:
        return "I";
    case Outcome::DeadPort:
        return "D";
    case Outcome::LatchNotCleared:
        return "K";
    case Outcome::NotTested:
        break;
    }
    return "?";
}

bool isFault(Outcome outcome) {
    return outcome != Outcome::Pass && outcome != Outcome::Unused && outcome != Outcome::NotTested;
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

CheckResult notTested(const std::optional<card::Plug>& plug, std::string reason) {
    CheckResult result;
    result.reason = std::move(reason);
    for (int pin = 0; pin < kLines; ++pin) {
        PinResult& r = result.pins[std::size_t(pin)];
        r = plug && !plug->wires(pin)
                ? PinResult{Outcome::Unused, {}, {}, "in no cable of the plug", true}
                : PinResult{Outcome::NotTested, {}, {}, {}, true};
    }
    if (plug) {
        result.plug = *plug;
    }
    return result;
}

std::vector<std::string> failureSummary(const CheckResult& result) {
    std::vector<std::string> lines;
    std::array<bool, kLines> told{};
    for (int pin = 0; pin < kLines; ++pin) {
        const PinResult& r = result.pins[std::size_t(pin)];
        if (told[std::size_t(pin)] || !isFault(r.outcome)) {
            continue;
        }
        // Pins with one finding are told together: a stuck net, a port, two suspects, the
        // pins shorted together, the wires crossed with each other.
        std::vector<int> same{pin};
        // (A marginal pin with pins named is one side of a short that takes time to act.)
        const bool linked = r.outcome == Outcome::Short || r.outcome == Outcome::Crossed ||
                            (r.outcome == Outcome::Marginal && !r.with.empty());
        for (std::size_t i = 0; i < same.size(); ++i) {
            const PinResult& at = result.pins[std::size_t(same[i])];
            for (int other = pin + 1; other < kLines; ++other) {
                const PinResult& o = result.pins[std::size_t(other)];
                const bool joined = linked
                                        ? std::count(at.with.begin(), at.with.end(), other) > 0 ||
                                              std::count(o.with.begin(), o.with.end(), same[i]) > 0
                                        : o.with.empty() && o.suspects == r.suspects;
                if (!told[std::size_t(other)] && o.outcome == r.outcome && joined &&
                    std::find(same.begin(), same.end(), other) == same.end()) {
                    same.push_back(other);
                }
            }
        }
        std::sort(same.begin(), same.end());
        for (const int p : same) {
            told[std::size_t(p)] = true;
        }
        std::string kind = outcomeName(r.outcome);
        std::replace(kind.begin(), kind.end(), '-', ' ');
        std::string line = pinList(same) + ": ";
        if (linked && same.size() > 1) {
            line += r.outcome == Outcome::Short      ? "shorted together"
                    : r.outcome == Outcome::Marginal ? "marginal, shorted together at the "
                                                       "longer settle only"
                                                     : "crossed wires";
        } else if (linked) {
            line += kind + (r.outcome == Outcome::Crossed ? " (carries " : " with ") +
                    pinList(r.with) + (r.outcome == Outcome::Crossed ? ")" : "");
        } else {
            line += kind;
        }
        if (!r.suspects.empty()) {
            line += " (suspects: the fault is in one of " + pinList(r.suspects) + ")";
        }
        lines.push_back(line);
    }
    return lines;
}

// What the probe has learned, group by group (port A, port B, port C's halves).
struct CardCheck::Probe {
    std::size_t next = 0; // groups probed
    std::array<bool, card::kGroups> answers{};
    std::array<bool, card::kGroups> echoed{};
    std::array<std::uint8_t, card::kGroups> readBack{}; // what a silent group read back
    std::array<std::uint8_t, card::kGroups> wrote{};    // after this was written to it
    // What every line carried while the group alone drove each pattern.
    std::array<std::array<std::uint32_t, 2>, card::kGroups> words{};
    // Ports that kept what was written to them while the control word made them inputs.
    std::array<bool, card::kPortCount> disobeying{};
    bool anyDisobeying() const { return disobeying[0] || disobeying[1] || disobeying[2]; }
    std::uint32_t kept = 0; // latch bits a mode set left set
};

// One pass of the interconnect test: which pin drives and which reads each net.
struct CardCheck::Phase {
    std::vector<int> drivers;
    std::vector<int> receivers; // per net; -1 where the net is a driven line alone
    std::vector<int> readers;   // lines read that no net of this phase reaches
    bool wired = true;          // a direction of the plug, or a group of unused lines
    std::int16_t control = card::kAllInputsControl;
    std::vector<Vector> vectors;
    int codes = 0;             // vectors in one run of the true/complement codes
    std::size_t detection = 0; // the first vectors: the codes, every run
    bool diagnosing = false;
    std::vector<std::uint32_t> levels; // what the read pins carried, per vector applied
    // The margin pass: the true half of the codes, then, where a line read otherwise, the
    // diagnosis vectors at the margin settle too.
    std::vector<Vector> marginDiagnosis;
    bool marginDiagnosing = false;
    std::uint32_t marginDiffered = 0; // the lines that read otherwise on the true half
    std::vector<std::uint32_t> marginLevels;

    int nets() const { return static_cast<int>(drivers.size()); }
    std::size_t marginVectors() const { return std::size_t(codes / 2) + marginDiagnosis.size(); }
    const Vector& marginVector(std::size_t v) const {
        const std::size_t k = std::size_t(codes / 2);
        return v < k ? vectors[v] : marginDiagnosis[v - k];
    }
    std::vector<int> netPins(int net) const {
        const int a = drivers[std::size_t(net)];
        const int b = receivers[std::size_t(net)];
        if (b < 0) {
            return {a};
        }
        return {std::min(a, b), std::max(a, b)};
    }
    std::uint32_t readMask() const {
        std::uint32_t mask = 0;
        for (const auto* pins : {&receivers, &readers}) {
            for (const int pin : *pins) {
                mask |= pin >= 0 ? lineBit(pin) : 0;
            }
        }
        return mask;
    }
};

CardCheck::CardCheck(card::PortDriver& driver, Options options, Settle settle)
    : driver_(driver)
    , options_(std::move(options))
    , settle_(std::move(settle))
    , probe_(std::make_unique<Probe>()) {
    options_.repeat = std::clamp(options_.repeat, 1, kMostRepeats);
    result_.settleMicroseconds = options_.settleMicroseconds;
    result_.marginSettleMicroseconds = marginSettle(options_.settleMicroseconds);
    result_.repeat = options_.repeat;
    result_.plugFromProbe = !options_.plug;
    if (options_.plug) {
        result_.plug = *options_.plug;
        plugKnown_ = true;
    }
    // Planned now from the plug chosen (or the usual one), so progress has a whole to
    // measure against from the start; planned again for a plug taken as found.
    planPhases();
}

CardCheck::~CardCheck() = default;

CheckResult CardCheck::neverRan(const Options& options, std::string reason) {
    CheckResult result = notTested(options.plug, std::move(reason));
    result.settleMicroseconds = options.settleMicroseconds;
    result.marginSettleMicroseconds = marginSettle(options.settleMicroseconds);
    result.repeat = std::clamp(options.repeat, 1, kMostRepeats);
    result.plugFromProbe = !options.plug;
    return result;
}

int CardCheck::marginSettle(int settleMicroseconds) {
    return std::max(10 * settleMicroseconds, kLeastMarginSettleMicroseconds);
}

void CardCheck::planPhases() {
    phases_.clear();
    const card::Plug plug = plugKnown_ ? result_.plug : *card::Plug::parse(card::kDefaultPlug);
    const auto addCodes = [this](Phase& phase) {
        const int n = phase.nets();
        const int k = codeBits(n);
        for (int run = 0; run < options_.repeat && n > 0; ++run) {
            for (int complement = 0; complement < 2; ++complement) {
                for (int v = 0; v < k; ++v) {
                    Vector vector;
                    for (int net = 0; net < n; ++net) {
                        vector.drive.push_back((((net + 1) >> v) & 1) ^ complement);
                    }
                    phase.vectors.push_back(vector);
                }
            }
        }
        phase.codes = n > 0 ? 2 * k : 0;
        phase.detection = phase.vectors.size();
    };
    std::vector<int> unused;
    for (int pin = 0; pin < kLines; ++pin) {
        if (!plug.wires(pin)) {
            unused.push_back(pin);
        }
    }
    for (int direction = 0; direction < 2 && !plug.empty(); ++direction) {
        Phase phase;
        unsigned outputs = 0;
        for (const card::Cable& cable : plug.cables()) {
            for (int i = 0; i < cable.count; ++i) {
                const int out = direction == 0 ? cable.first + i : cable.second + i;
                phase.drivers.push_back(out);
                phase.receivers.push_back(direction == 0 ? cable.second + i : cable.first + i);
                outputs |= card::groupBit(card::groupOf(out));
            }
        }
        phase.readers = unused;
        phase.control = card::modeControl(outputs);
        addCodes(phase);
        phases_.push_back(std::move(phase));
    }
    // Lines in no cable, by group: each group but the last drives while the later ones
    // read, which covers every pair of them in different groups once.
    std::vector<card::Group> groups;
    for (const int pin : unused) {
        if (groups.empty() || groups.back() != card::groupOf(pin)) {
            groups.push_back(card::groupOf(pin));
        }
    }
    for (std::size_t g = 0; g + 1 < groups.size(); ++g) {
        Phase phase;
        phase.wired = false;
        for (const int pin : unused) {
            const auto at = std::find(groups.begin(), groups.end(), card::groupOf(pin));
            if (std::size_t(at - groups.begin()) == g) {
                phase.drivers.push_back(pin);
                phase.receivers.push_back(-1);
            } else if (std::size_t(at - groups.begin()) > g) {
                phase.readers.push_back(pin);
            }
        }
        phase.control = card::modeControl(card::groupBit(groups[g]));
        addCodes(phase);
        phases_.push_back(std::move(phase));
    }
}

void CardCheck::updateProgress() {
    if (finished_) {
        progress_ = 1.0;
        return;
    }
    std::size_t planned = card::kGroups; // the probe
    std::size_t done = probe_ ? probe_->next : card::kGroups;
    for (std::size_t i = 0; i < phases_.size(); ++i) {
        const Phase& phase = phases_[i];
        const std::size_t margin = phase.marginVectors();
        planned += phase.vectors.size() + margin;
        done += i < phase_ ? phase.vectors.size() : (i == phase_ ? next_ : 0);
        done += i < marginPhase_ ? margin : (i == marginPhase_ ? marginNext_ : 0);
    }
    // Whole only once finished: the last step concludes.
    progress_ = std::max(progress_, std::min(0.99, double(done) / double(planned)));
}

bool CardCheck::write(std::int16_t port, std::int16_t value) {
    ++result_.driverCalls;
    if (driver_.Out8255(port, value) < 0) {
        return driverFailed("writing " + card::hexText(unsigned(value) & 0xFF, 2) + " hex to " +
                            card::hexAddress(port));
    }
    return true;
}

std::optional<std::int16_t> CardCheck::read(std::int16_t port) {
    ++result_.driverCalls;
    const std::int16_t value = driver_.In8255(port);
    if (!card::isByte(value)) {
        driverFailed("reading " + card::hexAddress(port));
        return std::nullopt;
    }
    return value;
}

bool CardCheck::driverFailed(const std::string& what) {
    std::string reason = "the card driver failed " + what;
    if (const std::string why = driver_.lastFailure(); !why.empty()) {
        reason += ": " + why;
    }
    end(Verdict::NotTested, reason);
    return false;
}

bool CardCheck::settle(int microseconds) {
    if (settle_ && microseconds > 0 && !settle_(microseconds)) {
        cutShort_ = true;
        return false;
    }
    return true;
}

bool CardCheck::probeGroup(card::Group group) {
    const card::PortMap map = card::portMap(options_.base);
    const card::Port port = portOfGroup(group);
    const card::Port other = group == card::Group::A ? card::Port::B : card::Port::A;
    const std::size_t g = static_cast<std::size_t>(group);
    const std::uint32_t mask = card::groupLines(group);
    const std::int16_t control = card::modeControl(card::groupBit(group));
    Probe& probe = *probe_;
    if (!write(map.control, control)) {
        return false;
    }
    bool answers = true;
    bool echoed = true;
    bool disobeys = true;
    for (int i = 0; i < 2; ++i) {
        const std::uint8_t pattern = kProbePatterns[i];
        const auto complement = static_cast<std::uint8_t>(~pattern);
        if (!write(map[port], pattern) || !write(map[other], complement)) {
            return false;
        }
        if (!settle(options_.settleMicroseconds)) {
            return false;
        }
        ++result_.probeVectors;
        std::uint32_t word = 0;
        for (const card::Port p : card::kPorts) {
            const std::optional<std::int16_t> value = read(map[p]);
            if (!value) {
                return false;
            }
            word |= card::toLines(p, std::uint8_t(*value));
        }
        probe.words[g][std::size_t(i)] = word;
        const bool back = ((word ^ card::toLines(port, pattern)) & mask) == 0;
        if (!back && answers) {
            probe.readBack[g] = card::portByteOf(word, port);
            probe.wrote[g] = pattern;
        }
        answers = answers && back;
        echoed = echoed && card::portByteOf(word, port) == complement;
        disobeys = disobeys && card::portByteOf(word, other) == complement;
    }
    probe.answers[g] = answers;
    probe.echoed[g] = echoed;
    if (disobeys && !echoed) {
        probe.disobeying[static_cast<std::size_t>(other)] = true;
    }
    if (answers) {
        // A mode set clears every output latch: fill this one, set the mode, read it.
        if (!write(map[port], 0xFF) || !write(map.control, control)) {
            return false;
        }
        const std::optional<std::int16_t> value = read(map[port]);
        if (!value) {
            return false;
        }
        probe.kept |= card::toLines(port, std::uint8_t(*value)) & mask;
    }
    return true;
}

bool CardCheck::concludeProbe() {
    Probe& probe = *probe_;
    const std::string at = card::hexText(unsigned(options_.base)) + " hex";
    const auto answered = [&probe](card::Group g) { return probe.answers[std::size_t(g)]; };
    const bool any =
        std::any_of(std::begin(card::kAllGroups), std::end(card::kAllGroups), answered);
    if (!any || (probe.next == 2 && !answered(card::Group::A) && !answered(card::Group::B))) {
        if (std::any_of(probe.echoed.begin(), probe.echoed.end(), [](bool e) { return e; })) {
            end(Verdict::NotTested,
                "no card answers at " + at +
                    ": every read gives back the last byte written, whichever port it was "
                    "written to, as an empty bus that holds its last level does");
        } else {
            // Port C is never driven where ports A and B are silent: at a wrong base it may
            // be another card's control register. So a card whose ports A and B are both dead
            // cannot be told from no card, and the words say so.
            end(Verdict::NotTested,
                "no card answers at " + at + ": port A read back " + hex2(probe.readBack[0]) +
                    " after " + hex2(probe.wrote[0]) + " was written, port B " +
                    hex2(probe.readBack[1]) + " after " + hex2(probe.wrote[1]) +
                    " (an empty bus reads FF and keeps nothing; a card whose ports A and B are "
                    "both dead reads the same, and its port C is left alone, as at a wrong base "
                    "it may be another card's control register)");
        }
        return false;
    }
    // Nothing this control word does reaches the ports: another card's ports, or one
    // left driving, answer here.
    bool noModeTook = true;
    for (const card::Group g : {card::Group::A, card::Group::B}) {
        if (answered(g)) {
            noModeTook = noModeTook && (probe.kept & card::groupLines(g)) == card::groupLines(g);
        }
    }
    if (probe.anyDisobeying() && noModeTook) {
        end(Verdict::NotTested,
            "the ports at " + at + " do not obey the control word written to " +
                card::hexAddress(card::portMap(options_.base).control) + ": port " +
                (probe.disobeying[0] ? "A" : "B") +
                " kept what was written to it as an input, and the mode set cleared no "
                "latch. Is the card at another base? Check the base address and the card's "
                "jumpers");
        return false;
    }
    if (probe.next < card::kGroups) {
        return true; // on to the other groups
    }

    // Dead ports fail the card at once: nothing on them can be told from their plug.
    std::vector<card::Group> dead;
    for (const card::Group g : card::kAllGroups) {
        const bool disobeys = probe.disobeying[static_cast<std::size_t>(portOfGroup(g))];
        if (!answered(g) || disobeys) {
            dead.push_back(g);
        }
    }
    if (!dead.empty()) {
        CheckResult failed = notTested(options_.plug, {});
        for (const card::Group g : dead) {
            const std::size_t i = static_cast<std::size_t>(g);
            const bool disobeys = answered(g);
            const std::string what =
                std::string(g == card::Group::CLow    ? "port C's lower half"
                            : g == card::Group::CHigh ? "port C's upper half"
                                                      : "port ") +
                (g == card::Group::A || g == card::Group::B ? card::groupName(g) : "");
            const std::string detail =
                disobeys ? what + " stays an output whatever the control word says: it kept "
                                  "what was written to it as an input"
                         : what + " does not read back what was written to it (" +
                               hex2(probe.wrote[i]) + " read back as " + hex2(probe.readBack[i]) +
                               "): its latch or its connection to the bus is dead";
            for (int pin = 0; pin < kLines; ++pin) {
                if (card::groupOf(pin) == g) {
                    failed.pins[std::size_t(pin)] = {Outcome::DeadPort, {}, {}, detail, true};
                }
            }
        }
        result_.pins = failed.pins;
        result_.hint = "a dead port fails the card at once; its other pins were not tested";
        end(Verdict::Fail);
        return false;
    }
    latchKept_ = probe.kept;

    // Which cables the lines followed: a pair counts where either end followed the other
    // driving. Two patterns cannot tell a line from the lines two bits away, so one short
    // can make half of the four-pair cable seem fitted, never more; a cable counts as
    // fitted where at least half its pairs count, and as fitted beyond doubt where most do.
    const auto follows = [&probe](int reader, int driver) {
        const std::size_t g = static_cast<std::size_t>(card::groupOf(driver));
        for (int i = 0; i < 2; ++i) {
            const bool driven = (kProbePatterns[i] >> card::bitOfLine(driver)) & 1;
            if (bool((probe.words[g][std::size_t(i)] >> reader) & 1) != driven) {
                return false;
            }
        }
        return true;
    };
    std::array<int, card::kCables.size()> pairs{};
    for (std::size_t c = 0; c < card::kCables.size(); ++c) {
        const card::Cable& cable = card::kCables[c];
        for (int i = 0; i < cable.count; ++i) {
            const int x = cable.first + i;
            const int y = cable.second + i;
            pairs[c] += follows(y, x) || follows(x, y);
        }
    }
    const auto half = [&pairs](std::size_t c) { return 2 * pairs[c] >= card::kCables[c].count; };
    const auto most = [&pairs](std::size_t c) { return 2 * pairs[c] > card::kCables[c].count; };
    const auto chosen = [this](std::size_t c) {
        return options_.plug &&
               std::find(options_.plug->cables().begin(), options_.plug->cables().end(),
                         card::kCables[c]) != options_.plug->cables().end();
    };
    bool asChosen = options_.plug.has_value();
    for (std::size_t c = 0; c < card::kCables.size(); ++c) {
        asChosen = asChosen && (chosen(c) ? half(c) : !most(c));
    }
    if (asChosen) {
        result_.plugFound = *options_.plug;
        return true;
    }
    // The plug fitted: the best followed cables first, none sharing a line with another.
    std::vector<std::size_t> order;
    for (std::size_t c = 0; c < card::kCables.size(); ++c) {
        if (half(c)) {
            order.push_back(c);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&pairs](std::size_t a, std::size_t b) {
        return pairs[a] * card::kCables[b].count > pairs[b] * card::kCables[a].count;
    });
    card::Plug found;
    for (const std::size_t c : order) {
        std::vector<card::Cable> cables = found.cables();
        cables.push_back(card::kCables[c]);
        if (const card::OrRefused<card::Plug> more = card::Plug::of(cables)) {
            found = *more;
        }
    }
    // In the order the cables are known, as the command line writes a plug.
    std::vector<card::Cable> inOrder;
    for (const card::Cable& cable : card::kCables) {
        if (std::find(found.cables().begin(), found.cables().end(), cable) !=
            found.cables().end()) {
            inOrder.push_back(cable);
        }
    }
    found = *card::Plug::of(inOrder);
    result_.plugFound = found;
    if (found.empty()) {
        end(Verdict::NotTested,
            "no loopback plug found: no line followed another while one port drove it (a card "
            "whose every output stage is dead looks the same from its pins)");
        return false;
    }
    std::vector<std::string> names =
        options_.plug ? options_.plug->names() : std::vector<std::string>{};
    std::sort(names.begin(), names.end());
    std::vector<std::string> foundNames = found.names();
    std::sort(foundNames.begin(), foundNames.end());
    if (options_.plug && foundNames != names) {
        end(Verdict::NotTested, "the plug fitted joins " + found.text() + ", not " +
                                    options_.plug->text() + " as chosen");
        return false;
    }
    if (!options_.plug) {
        result_.plug = found;
        plugKnown_ = true;
        planPhases();
    }
    return true;
}

bool CardCheck::step() {
    if (finished_) {
        return false;
    }
    if (!cancelReason_.empty() || cutShort_) {
        end(Verdict::NotTested,
            cancelReason_.empty() ? "stopped: the program was asked to end" : cancelReason_);
        return false;
    }
    if (probe_) {
        Probe& probe = *probe_;
        const bool probed = probeGroup(card::kAllGroups[probe.next]);
        ++probe.next;
        if (probed && (probe.next == 2 || probe.next == card::kGroups) && concludeProbe() &&
            probe.next == card::kGroups) {
            probe_.reset();
        }
        updateProgress();
        return !finished_;
    }
    while (phase_ < phases_.size() && next_ >= phases_[phase_].vectors.size()) {
        finishPhase(phases_[phase_]);
        if (next_ < phases_[phase_].vectors.size()) {
            break; // diagnosis vectors were added
        }
        ++phase_;
        next_ = 0;
    }
    if (phase_ < phases_.size()) {
        Phase& phase = phases_[phase_];
        const Vector vector = phase.vectors[next_++];
        std::uint32_t levels = 0;
        const bool applied = applyVector(phase, vector, options_.settleMicroseconds, &levels);
        if (applied) {
            phase.levels.push_back(levels);
            ++result_.vectors;
        }
        updateProgress();
        return !finished_; // a driver failure has ended it; a settle cut short ends it next
    }
    if (marginStep()) {
        updateProgress();
        return !finished_;
    }
    conclude();
    return false;
}

const CheckResult& CardCheck::run() {
    while (step()) {
    }
    return result_;
}

void CardCheck::cancel(std::string reason) {
    cancelReason_ = reason.empty() ? std::string("cancelled") : std::move(reason);
}

bool CardCheck::applyVector(Phase& phase, const Vector& vector, int settleUs,
                            std::uint32_t* levels) {
    const card::PortMap map = card::portMap(options_.base);
    if (currentControl_ != phase.control) {
        if (!write(map.control, phase.control)) {
            return false;
        }
        currentControl_ = phase.control;
    }
    std::array<int, card::kPortCount> bytes{};
    std::array<bool, card::kPortCount> written{};
    for (int net = 0; net < phase.nets(); ++net) {
        const int pin = phase.drivers[std::size_t(net)];
        written[std::size_t(portOf(pin))] = true;
        if (vector.drive[std::size_t(net)]) {
            bytes[std::size_t(portOf(pin))] |= 1 << card::bitOfLine(pin);
        }
    }
    const std::uint32_t readMask = phase.readMask();
    for (int port = 0; port < card::kPortCount; ++port) {
        if (written[std::size_t(port)] &&
            !write(map[card::kPorts[std::size_t(port)]], std::int16_t(bytes[std::size_t(port)]))) {
            return false;
        }
    }
    if (!settle(settleUs)) {
        return false;
    }
    std::uint32_t read = 0;
    for (const card::Port port : card::kPorts) {
        if (readMask & card::portLines(port)) {
            const std::optional<std::int16_t> value = this->read(map[port]);
            if (!value) {
                return false;
            }
            read |= card::toLines(port, std::uint8_t(*value));
        }
    }
    *levels = read;
    return true;
}

bool CardCheck::detectionFailed(const Phase& phase) const {
    for (std::size_t v = 0; v < phase.detection; ++v) {
        const std::uint32_t levels = phase.levels[v];
        for (int net = 0; net < phase.nets(); ++net) {
            const int receiver = phase.receivers[std::size_t(net)];
            if (receiver >= 0 && bool(levels & lineBit(receiver)) !=
                                     bool(phase.vectors[v].drive[std::size_t(net)])) {
                return true;
            }
        }
        for (const int pin : phase.readers) {
            if (!(levels & lineBit(pin))) {
                return true; // nothing drives it: it floats high
            }
        }
    }
    return false;
}

void CardCheck::findIntermittent(const Phase& phase) {
    const std::size_t codes = std::size_t(phase.codes);
    if (codes == 0) {
        return;
    }
    const std::uint32_t mask = phase.readMask();
    for (std::size_t run = 1; run * codes < phase.detection; ++run) {
        for (std::size_t v = 0; v < codes; ++v) {
            const std::uint32_t differ = (phase.levels[run * codes + v] ^ phase.levels[v]) & mask;
            for (int pin = 0; pin < kLines; ++pin) {
                intermittent_[std::size_t(pin)] =
                    intermittent_[std::size_t(pin)] || (differ & lineBit(pin)) != 0;
            }
        }
    }
}

// All high, all low, a walking zero and a walking one over n nets.
std::vector<CardCheck::Vector> CardCheck::diagnosisVectors(int n) {
    std::vector<Vector> vectors;
    vectors.push_back({std::vector<int>(std::size_t(n), 1)});
    vectors.push_back({std::vector<int>(std::size_t(n), 0)});
    for (int level = 0; level < 2; ++level) { // walking zero, then walking one
        for (int j = 0; j < n; ++j) {
            Vector vector{std::vector<int>(std::size_t(n), 1 - level)};
            vector.drive[std::size_t(j)] = level;
            vectors.push_back(vector);
        }
    }
    return vectors;
}

void CardCheck::finishPhase(Phase& phase) {
    if (!phase.diagnosing && detectionFailed(phase)) {
        phase.diagnosing = true;
        const std::vector<Vector> more = diagnosisVectors(phase.nets());
        phase.vectors.insert(phase.vectors.end(), more.begin(), more.end());
        return;
    }
    findIntermittent(phase);
    for (const int receiver : phase.receivers) {
        if (receiver >= 0) {
            result_.pins[std::size_t(receiver)] = {Outcome::Pass, {}, {}, {}, true};
        }
    }
    for (const int pin : phase.readers) {
        PinResult& r = result_.pins[std::size_t(pin)];
        if (!r.known) {
            r = {Outcome::Unused, {}, {}, "in no cable of the plug", true};
        }
    }
    if (phase.diagnosing) {
        diagnose(phase);
    }
}

// What the pin read under the diagnosis vectors, from levels[first] on, says of it: stuck,
// a pass, a crossed wire or a short, by the nets under whose walking zero (or, where high
// wins, walking one) it follows; ownNet is its net, -1 for a line no net reaches.
// Nothing for such a line that floats high as it should.
std::optional<PinResult> CardCheck::classifyPin(const Phase& phase,
                                                const std::vector<std::uint32_t>& levels,
                                                std::size_t first, int pin, int ownNet) {
    const int n = phase.nets();
    const auto level = [&](std::size_t vector) {
        return (levels[first + vector] & lineBit(pin)) != 0;
    };
    // The nets under whose walking zero the pin reads low, and under whose walking one it
    // reads high.
    const auto walking = [&](int level0) {
        std::set<int> nets;
        for (int j = 0; j < n; ++j) {
            if (level(2 + std::size_t(level0 * n + j)) == bool(level0)) {
                nets.insert(j);
            }
        }
        return nets;
    };
    const auto pinsOf = [&](const std::set<int>& nets, int except) {
        std::vector<int> pins;
        for (const int net : nets) {
            if (net != except) {
                for (const int p : phase.netPins(net)) {
                    pins.push_back(p);
                }
            }
        }
        std::sort(pins.begin(), pins.end());
        return pins;
    };
    const bool highWhenAllHigh = level(0);
    const bool highWhenAllLow = level(1);
    const std::string net = ownNet >= 0 ? " (net " + pinList(phase.netPins(ownNet)) + ")" : "";
    if (!highWhenAllHigh) {
        return PinResult{Outcome::StuckLow,
                         {},
                         {},
                         lineName(pin) + (ownNet >= 0
                                              ? " stays low whatever drives its net" + net
                                              : std::string(" reads low though nothing drives it")),
                         true};
    }
    const std::set<int> zeros = walking(0);
    if (ownNet < 0) {
        if (zeros.empty()) {
            return std::nullopt; // floats high, as a line in no cable should
        }
        const std::vector<int> with = pinsOf(zeros, -1);
        return PinResult{Outcome::Short,
                         with,
                         {},
                         lineName(pin) + ", in no cable, follows " + pinList(with) +
                             ": shorted to them",
                         true};
    }
    if (highWhenAllLow) {
        return PinResult{Outcome::StuckHigh,
                         {},
                         {},
                         lineName(pin) + " stays high whatever drives its net" + net +
                             ": stuck high, or an open wire (with pull-ups a broken wire "
                             "floats high)",
                         true};
    }
    // Low wins a fight on most cards (wired AND); where high wins, the walking ones tell.
    const std::set<int> group = zeros.empty() ? walking(1) : zeros;
    if (group.empty()) {
        return PinResult{Outcome::Short,
                         {},
                         {},
                         lineName(pin) + net + " follows no single net: shorted to several",
                         true};
    }
    if (group == std::set<int>{ownNet}) {
        return PinResult{Outcome::Pass, {}, {}, {}, true};
    }
    if (group.size() == 1) {
        const int from = phase.drivers[std::size_t(*group.begin())];
        return PinResult{Outcome::Crossed,
                         {from},
                         {},
                         lineName(pin) + " carries the signal of " + lineName(from) +
                             " instead of its own" + net,
                         true};
    }
    const std::vector<int> with = pinsOf(group, ownNet);
    return PinResult{Outcome::Short,
                     with,
                     {},
                     lineName(pin) + net + " follows the nets of " + pinList(with) +
                         ": shorted to them",
                     true};
}

void CardCheck::diagnose(const Phase& phase) {
    const int n = phase.nets();
    const auto classify = [&](int pin, int ownNet) {
        return classifyPin(phase, phase.levels, phase.detection, pin, ownNet);
    };

    for (int net = 0; net < n; ++net) {
        const int pin = phase.receivers[std::size_t(net)];
        if (pin < 0) {
            continue;
        }
        if (auto r = classify(pin, net)) {
            result_.pins[std::size_t(pin)] = *r;
        }
    }
    for (const int pin : phase.readers) {
        if (auto r = classify(pin, -1)) {
            result_.pins[std::size_t(pin)] = *r;
            if (r->outcome == Outcome::Short) {
                // The nets it is shorted to are involved too.
                for (const int other : r->with) {
                    PinResult& o = result_.pins[std::size_t(other)];
                    if (o.outcome == Outcome::Pass || o.outcome == Outcome::Unused || !o.known) {
                        o = {Outcome::Short, {}, {}, {}, true};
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

// The true half of each pass's codes again, at the margin settle, read against the same
// vectors at the settle chosen. Where a line reads otherwise, the diagnosis vectors follow
// at the margin settle too, to tell a slow line from a short that takes time to act: one
// net's code covers the other's, so on the true half only one side of such a short reads
// otherwise, and the diagnosis names both.
bool CardCheck::marginStep() {
    while (marginPhase_ < phases_.size() && marginNext_ >= phases_[marginPhase_].marginVectors()) {
        Phase& phase = phases_[marginPhase_];
        if (!phase.marginDiagnosing) {
            phase.marginDiffered = compareMargin(phase);
            if (phase.marginDiffered != 0 && phase.nets() > 0) {
                phase.marginDiagnosing = true;
                phase.marginDiagnosis = diagnosisVectors(phase.nets());
                continue;
            }
        } else {
            findSlowShorts(phase);
        }
        ++marginPhase_;
        marginNext_ = 0;
    }
    if (marginPhase_ >= phases_.size()) {
        return false;
    }
    Phase& phase = phases_[marginPhase_];
    std::uint32_t levels = 0;
    const std::size_t v = marginNext_++;
    if (applyVector(phase, phase.marginVector(v), result_.marginSettleMicroseconds, &levels)) {
        phase.marginLevels.push_back(levels);
        ++result_.marginVectors;
    }
    return true;
}

// The lines of the pass that read otherwise on the true half at the margin settle, each
// told with both readings.
std::uint32_t CardCheck::compareMargin(const Phase& phase) {
    const std::uint32_t mask = phase.readMask();
    const std::size_t k = std::size_t(phase.codes / 2);
    std::uint32_t differed = 0;
    for (int pin = 0; pin < kLines; ++pin) {
        if (!(mask & lineBit(pin))) {
            continue;
        }
        std::string chosen;
        std::string longer;
        for (std::size_t v = 0; v < k; ++v) {
            chosen += (phase.levels[v] & lineBit(pin)) ? '1' : '0';
            longer += (phase.marginLevels[v] & lineBit(pin)) ? '1' : '0';
        }
        if (chosen == longer) {
            continue;
        }
        differed |= lineBit(pin);
        if (marginal_[std::size_t(pin)].empty()) {
            marginal_[std::size_t(pin)] =
                lineName(pin) + " read " + chosen + " at " +
                std::to_string(options_.settleMicroseconds) + " us and " + longer + " at " +
                std::to_string(result_.marginSettleMicroseconds) +
                " us over the same vectors: slow, or a short that takes time to act";
        }
    }
    return differed;
}

// The shorts the diagnosis at the margin settle shows that the codes at the settle chosen
// did not: every pin of both nets is marginal, with the other net's pins, as a short names
// both sides. Only what every reading confirms is taken, so that a line that flips, or a
// slow line, marks no good pin: two nets' lines must each follow the other's net, one of
// them having read otherwise on the true half; a line no net reaches must have read
// otherwise and read exactly one net's level under every vector at the margin settle.
void CardCheck::findSlowShorts(const Phase& phase) {
    const std::size_t k = std::size_t(phase.codes / 2);
    std::array<std::optional<PinResult>, kLines> found{};
    for (int net = 0; net < phase.nets(); ++net) {
        const int pin = phase.receivers[std::size_t(net)];
        if (pin >= 0) {
            found[std::size_t(pin)] = classifyPin(phase, phase.marginLevels, k, pin, net);
        }
    }
    const auto shortedTo = [&](int pin, int other) {
        const std::optional<PinResult>& r = found[std::size_t(pin)];
        return r && r->outcome == Outcome::Short &&
               std::count(r->with.begin(), r->with.end(), other) > 0;
    };
    const auto differed = [&](int pin) { return (phase.marginDiffered & lineBit(pin)) != 0; };
    const auto join = [this](const std::vector<int>& side, const std::vector<int>& other) {
        for (const int pin : side) {
            std::vector<int>& with = marginWith_[std::size_t(pin)];
            with.insert(with.end(), other.begin(), other.end());
            std::sort(with.begin(), with.end());
            with.erase(std::unique(with.begin(), with.end()), with.end());
        }
    };
    for (int x = 0; x < phase.nets(); ++x) {
        for (int y = x + 1; y < phase.nets(); ++y) {
            const int rx = phase.receivers[std::size_t(x)];
            const int ry = phase.receivers[std::size_t(y)];
            if (rx >= 0 && ry >= 0 && shortedTo(rx, ry) && shortedTo(ry, rx) &&
                (differed(rx) || differed(ry))) {
                join(phase.netPins(x), phase.netPins(y));
                join(phase.netPins(y), phase.netPins(x));
            }
        }
    }
    // A line no net reaches follows the one net it is shorted to under every vector.
    const std::size_t n = std::size_t(phase.nets());
    for (const int pin : phase.readers) {
        const auto read = [&](std::size_t v) {
            return (phase.marginLevels[v] & lineBit(pin)) != 0;
        };
        const auto follows = [&](std::size_t net) {
            bool same = read(k) && !read(k + 1);
            for (std::size_t j = 0; j < n; ++j) {
                same = same && read(k + 2 + j) == (j != net) && read(k + 2 + n + j) == (j == net);
            }
            for (std::size_t v = 0; v < k; ++v) {
                same = same && read(v) == bool(phase.vectors[v].drive[net]);
            }
            return same;
        };
        for (std::size_t net = 0; net < n && differed(pin); ++net) {
            if (follows(net)) {
                join({pin}, phase.netPins(int(net)));
                join(phase.netPins(int(net)), {pin});
            }
        }
    }
}

// A net that reads wrong only while one end drives it: that end's output or the other
// end's input, and the readings cannot tell which.
void CardCheck::oneSided() {
    for (const Phase& phase : phases_) {
        if (!phase.wired) {
            continue;
        }
        for (std::size_t net = 0; net < phase.drivers.size(); ++net) {
            const int driver = phase.drivers[net];
            const int receiver = phase.receivers[net];
            PinResult& r = result_.pins[std::size_t(receiver)];
            PinResult& d = result_.pins[std::size_t(driver)];
            if (!isStuck(r.outcome) || d.outcome != Outcome::Pass) {
                continue;
            }
            const std::vector<int> suspects{std::min(driver, receiver), std::max(driver, receiver)};
            const std::string detail =
                pinList(suspects) + " reads " + (r.outcome == Outcome::StuckLow ? "low" : "high") +
                " whenever " + lineName(driver) + " drives it, though it follows " +
                lineName(receiver) + " when " + lineName(receiver) +
                " drives: " + lineName(driver) + "'s output or " + lineName(receiver) +
                "'s input is at fault, which the readings cannot tell apart";
            r = {r.outcome, {}, suspects, detail, true};
            d = r;
        }
    }
}

void CardCheck::conclude() {
    for (int pin = 0; pin < kLines; ++pin) {
        PinResult& r = result_.pins[std::size_t(pin)];
        if (latchKept_ & lineBit(pin)) {
            const std::string detail = "a mode set left " + lineName(pin) +
                                       "'s output latch set: it drives what it held before "
                                       "the card was programmed";
            if (r.outcome == Outcome::Pass) {
                r = {Outcome::LatchNotCleared, {}, {}, detail, true};
            } else {
                r.detail += (r.detail.empty() ? "" : "; ") + detail;
            }
        }
        const std::vector<int>& slowShort = marginWith_[std::size_t(pin)];
        if (!slowShort.empty() && (r.outcome == Outcome::Pass || r.outcome == Outcome::Unused ||
                                   !marginal_[std::size_t(pin)].empty())) {
            const std::string acts =
                " is shorted to " + pinList(slowShort) + " at " +
                std::to_string(result_.marginSettleMicroseconds) + " us but not at " +
                std::to_string(options_.settleMicroseconds) + " us: a short that takes time to act";
            r = {Outcome::Marginal,
                 slowShort,
                 {},
                 marginal_[std::size_t(pin)].empty()
                     ? lineName(pin) + acts
                     : marginal_[std::size_t(pin)] + "; at the longer settle it" + acts,
                 true};
        } else if (!marginal_[std::size_t(pin)].empty()) {
            r = {Outcome::Marginal, {}, {}, marginal_[std::size_t(pin)], true};
        }
        if (intermittent_[std::size_t(pin)]) {
            r = {Outcome::Intermittent,
                 {},
                 {},
                 lineName(pin) + " read otherwise for the same vector from one run to another (" +
                     std::to_string(options_.repeat) + " runs)",
                 true};
        }
    }
    // After the slow and flipping lines are told: their readings say nothing of which end
    // of a net is at fault.
    oneSided();
    // A short whose partners all pass is lopsided: a real short shows on both sides, a
    // line that flipped during the diagnosis on one.
    std::vector<int> lopsided;
    for (int pin = 0; pin < kLines; ++pin) {
        const PinResult& r = result_.pins[std::size_t(pin)];
        if (r.outcome == Outcome::Short && !r.with.empty() &&
            std::all_of(r.with.begin(), r.with.end(), [this](int other) {
                return result_.pins[std::size_t(other)].outcome == Outcome::Pass;
            })) {
            lopsided.push_back(pin);
        }
    }
    int wired = 0;
    int failing = 0;
    for (int pin = 0; pin < kLines; ++pin) {
        if (result_.plug.wires(pin)) {
            ++wired;
            // A latch a mode set leaves set is the probe's finding, on a card whose lines
            // read right: it says nothing of the base or the plug.
            const Outcome outcome = result_.pins[std::size_t(pin)].outcome;
            failing += isFault(outcome) && outcome != Outcome::LatchNotCleared;
        }
    }
    if (!lopsided.empty()) {
        result_.hint = pinList(lopsided) +
                       " seemed shorted to pins that themselves pass: a sign of an intermittent "
                       "pin rather than a short; check again with the vectors repeated";
    } else if (wired > 0 && 4 * failing >= 3 * wired) {
        result_.hint = "nearly every line failed: check that the base address is the card's "
                       "and that the plug is the one chosen and fully seated";
    }
    const bool failed = std::any_of(result_.pins.begin(), result_.pins.end(),
                                    [](const PinResult& r) { return isFault(r.outcome); });
    end(failed ? Verdict::Fail : Verdict::Pass);
}

void CardCheck::end(Verdict verdict, std::string reason) {
    if (finished_) {
        return;
    }
    finished_ = true;
    progress_ = 1.0;
    if (verdict == Verdict::NotTested) {
        // A pin the check did not finish is not tested, however far it got.
        const std::optional<card::Plug> plug =
            plugKnown_ ? std::optional<card::Plug>(result_.plug) : std::nullopt;
        result_.pins = notTested(plug, {}).pins;
        result_.hint.clear();
    }
    result_.verdict = verdict;
    result_.reason = std::move(reason);
    // Nothing is left driven on the plug when it is pulled. A failing driver is still
    // asked: it may have failed only once.
    ++result_.driverCalls;
    driver_.Out8255(card::portMap(options_.base).control, card::kAllInputsControl);
}

} // namespace check
