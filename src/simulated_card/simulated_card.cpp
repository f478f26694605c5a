/*
 * Simulates an 8255 card, its cable and its faults behind the two port calls, so that what is read
 * follows from what was written, from the plug's wiring and from the time. A write changes a latch
 * or the control word and ends in changed(), which restarts the slow faults' clocks and tells the
 * listener. Levels are worked out anew at a read: pins are joined into nets, each net takes its
 * strongest influence, and slow lines are laid over the result. One recursive mutex guards the
 * state; the level helpers such as nets() and settledLevels() rely on their caller holding it. The
 * last part turns a fault's text, such as short:A1,A2, into the fault that setFaults() takes.
 */
#include "simulated_card/simulated_card.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace simulated {
namespace {

// The port numbers are also the register offsets from the base and the indexes of latch_ and
// drive_, so they must stay 0, 1 and 2, with the control register at 3.
constexpr int kPortA = 0;
constexpr int kPortB = 1;
constexpr int kPortC = 2;
constexpr int kControl = 3;
// Bit 7 of a control byte tells a mode word from a command that sets or clears one bit of port C.
constexpr std::uint8_t kModeSet = 0x80;
constexpr int kPins = card::kLines;
constexpr int kPorts = card::kPortCount;
constexpr int kBits = card::kBitsPerPort;

constexpr int pin(int port, int bit) {
    return port * kBits + bit;
}

// The pins that a wire or a short joins into one net.
class Nets {
public:
    // Each pin starts as a net of its own, its own parent.
    Nets() { std::iota(parent_.begin(), parent_.end(), 0); }
    int find(int p) {
        while (parent_[std::size_t(p)] != p) {
            // Halves the path on the way up, so that later searches are shorter; the root found is
            // the same.
            p = parent_[std::size_t(p)] = parent_[std::size_t(parent_[std::size_t(p)])];
        }
        return p;
    }
    // Links root to root. Joining two pins already in one net sets a root to itself, so a wire met
    // from both its ends does no harm.
    void join(int a, int b) { parent_[std::size_t(find(a))] = find(b); }

private:
    std::array<int, kPins> parent_{};
};

// Only faults that hold the whole net count here. An output that is stuck acts as a weaker driver
// and is handled in netStates().
bool isStuck(SimulatedCard::FaultKind kind) {
    return kind == SimulatedCard::FaultKind::StuckHigh ||
           kind == SimulatedCard::FaultKind::StuckLow;
}

// SlowShort counts as a join here, but nets() asks this only for the slow shorts handed to it, not
// for the fault list itself.
bool joins(SimulatedCard::FaultKind kind) {
    return kind == SimulatedCard::FaultKind::Short ||
           kind == SimulatedCard::FaultKind::ShortedNeighbours ||
           kind == SimulatedCard::FaultKind::SlowShort;
}

bool bit(std::uint32_t lines, int line) {
    return (lines >> line) & 1u;
}

} // namespace

// What decides one net's level, strongest first.
struct SimulatedCard::NetState {
    int stuck = -1;        // -1 none, 0 low, 1 high; stuck low wins over stuck high
    int driven = -1;       // -1 no output on the net, else the outputs' wired AND (or OR)
    bool floatHigh = true; // pull-ups, unless an input is pulled low
};

SimulatedCard::SimulatedCard(std::int16_t base)
    : base_(base) {}

SimulatedCard::Clock::time_point SimulatedCard::now() const {
    return clock_ ? clock_() : Clock::now();
}

bool SimulatedCard::has(FaultKind kind) const {
    return std::any_of(faults_.begin(), faults_.end(),
                       [kind](const Fault& f) { return f.kind == kind; });
}

// Gives 0 to 3, or -1 when the address is not the card's or no card answers. With base 768, port
// 770 is register 2 and port 772 gives -1.
int SimulatedCard::registerOf(std::int16_t port) const {
    const int offset = port - base_;
    return present() && offset >= 0 && offset <= kControl ? offset : -1;
}

// Slow lines and slow shorts take their time from the moment what drives them changes:
// each change starts the clock of every line it moves.
void SimulatedCard::changed() {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (has(FaultKind::SlowLine) || has(FaultKind::SlowShort)) {
        // Must come before the listener is called, so that levels it reads already have the new
        // delays.
        track(now());
    }
    if (onChange_) {
        // Called with the mutex held: the listener may call the card again on this thread, while
        // another thread's calls wait until it returns.
        onChange_();
    }
}

// Restarts the delays in two passes. The first finds which slow shorts have lines that would
// differ without them; the second needs that answer to know which shorts act before it compares
// the slow lines with their targets.
void SimulatedCard::track(Clock::time_point at) {
    std::size_t slow = 0;
    const std::uint32_t apart = settledLevels({}, at);
    // One entry for each slow short, in the order of the fault list. actingSlowShorts() counts the
    // same way, so both must walk the list alike.
    apartSince_.resize(
        std::size_t(std::count_if(faults_.begin(), faults_.end(),
                                  [](const Fault& f) { return f.kind == FaultKind::SlowShort; })));
    for (const Fault& f : faults_) {
        if (f.kind == FaultKind::SlowShort) {
            std::optional<Clock::time_point>& since = apartSince_[slow++];
            if (bit(apart, f.line) != bit(apart, f.otherLine)) {
                // Keeps the earlier time if the lines were already apart; a further change
                // elsewhere must not start the delay again.
                since = since.value_or(at);
            } else {
                since.reset();
            }
        }
    }
    const std::uint32_t levels = settledLevels(actingSlowShorts(at), at);
    for (const Fault& f : faults_) {
        if (f.kind == FaultKind::SlowLine) {
            Pending& p = slowLines_[std::size_t(f.line)];
            if (bit(levels, f.line) != p.target) {
                // If the last change had its full delay, the line starts from that level; if not,
                // it never got there and still shows the older one. With a delay of 500 us, a line
                // going high at 0 and low again at 200 us stays low throughout.
                p.from = at - p.since >= std::chrono::microseconds(f.delayUs) ? p.target : p.from;
                p.target = bit(levels, f.line);
                p.since = at;
            }
        }
    }
}

// An echoing bus counts as no card, so registerOf() then refuses every address.
bool SimulatedCard::present() const {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    return !has(FaultKind::NoCard) && !has(FaultKind::EchoingBus);
}

void SimulatedCard::setHighWins(bool highWins) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    highWins_ = highWins;
    changed();
}

bool SimulatedCard::highWins() const {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    return highWins_;
}

// A set direction bit means input, and a bit of 1 in the result means output. Control word 8A
// gives FF for port A, 00 for port B and 0F for port C, whose upper half is an input. The mode
// bits are not looked at.
std::uint8_t SimulatedCard::outputMask(int port) const {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    switch (port) {
    case kPortA:
        return (control_ & 0x10) ? 0x00 : 0xFF;
    case kPortB:
        return (control_ & 0x02) ? 0x00 : 0xFF;
    case kPortC:
        return static_cast<std::uint8_t>(((control_ & 0x08) ? 0x00 : 0xF0) |
                                         ((control_ & 0x01) ? 0x00 : 0x0F));
    default:
        return 0;
    }
}

// Each pin's partner at the far end of its cable wire, or -1: broken wires have none,
// and a crossed pair's wires land on each other's partners. A crossed pair that is not
// two wires (a line in no cable, or both ends of one wire) changes nothing.
std::array<int, kPins> SimulatedCard::partners() const {
    // The faults are applied in list order, each on the wiring the earlier ones left: a wire
    // already opened can no longer be crossed.
    std::array<int, kPins> partner{};
    for (int line = 0; line < kPins; ++line) {
        partner[std::size_t(line)] = plug_.partner(line);
    }
    for (const Fault& f : faults_) {
        const int a = f.line;
        const int b = f.otherLine;
        if (f.kind == FaultKind::Open && partner[std::size_t(a)] >= 0) {
            // The far end is cleared first, since it is found through this end's entry.
            partner[std::size_t(partner[std::size_t(a)])] = -1;
            partner[std::size_t(a)] = -1;
        } else if (f.kind == FaultKind::Crossed && partner[std::size_t(a)] >= 0 &&
                   partner[std::size_t(b)] >= 0 && partner[std::size_t(a)] != b) {
            // Both far ends are read before anything is overwritten. With wires 0-8 and 1-9,
            // crossing 0 and 1 gives 0-9 and 1-8.
            const int farA = partner[std::size_t(a)];
            const int farB = partner[std::size_t(b)];
            partner[std::size_t(a)] = farB;
            partner[std::size_t(farB)] = a;
            partner[std::size_t(b)] = farA;
            partner[std::size_t(farA)] = b;
        }
    }
    return partner;
}

// Each pin's net, named by one of its pins: the plug's wires, the shorts, and the slow
// shorts given, which are acting.
std::array<int, kPins> SimulatedCard::nets(const std::vector<Fault>& slowShorts) const {
    Nets nets;
    const std::array<int, kPins> partner = partners();
    for (int p = 0; p < kPins; ++p) {
        if (partner[std::size_t(p)] >= 0) {
            nets.join(p, partner[std::size_t(p)]);
        }
    }
    for (const auto* list : {&faults_, &slowShorts}) {
        for (const Fault& f : *list) {
            // A line is joined to the next one of its own port only; the top bit has no such
            // neighbour.
            if (f.kind == FaultKind::ShortedNeighbours && card::bitOfLine(f.line) + 1 < kBits) {
                nets.join(f.line, f.line + 1);
            } else if (f.kind == FaultKind::Short || (list == &slowShorts && joins(f.kind))) {
                nets.join(f.line, f.otherLine);
            }
        }
    }
    std::array<int, kPins> netOf{};
    for (int p = 0; p < kPins; ++p) {
        netOf[std::size_t(p)] = nets.find(p);
    }
    return netOf;
}

// The result is indexed by the pin that names the net. Entries of pins that name no net keep their
// defaults and are not read.
std::vector<SimulatedCard::NetState> SimulatedCard::netStates(const std::array<int, kPins>& netOf,
                                                              Clock::time_point at) const {
    std::vector<NetState> state(kPins);
    const std::array<std::uint8_t, kPorts> signals{signalLevels(0, at), signalLevels(1, at),
                                                   signalLevels(2, at)};
    const auto deadPort = [this](int port) {
        return std::any_of(faults_.begin(), faults_.end(), [port](const Fault& f) {
            return f.kind == FaultKind::DeadPort && int(card::portOfLine(f.line)) == port;
        });
    };
    // The first matching fault in the list decides for a line, unlike faults that hold the whole
    // net, where low wins.
    const auto outputStuck = [this](int line) {
        for (const Fault& f : faults_) {
            if (f.line == line && f.kind == FaultKind::OutputStuckLow) {
                return 0;
            }
            if (f.line == line && f.kind == FaultKind::OutputStuckHigh) {
                return 1;
            }
        }
        return -1;
    };
    for (int p = 0; p < kPorts; ++p) {
        // A dead port drives nothing, so its pins are treated as inputs whatever the control word
        // says.
        const std::uint8_t mask = deadPort(p) ? 0 : outputMask(p);
        for (int bit = 0; bit < kBits; ++bit) {
            NetState& net = state[std::size_t(netOf[std::size_t(pin(p, bit))])];
            if ((mask >> bit) & 1) {
                const int stuck = outputStuck(pin(p, bit));
                const int high = stuck >= 0 ? stuck : (latch_[std::size_t(p)] >> bit) & 1;
                // The first output on a net sets the level and later ones combine with it. The
                // test for -1 matters: -1 ORed with a level would stay -1. An output at 1 joined
                // to one at 0 gives 0, or 1 when high wins.
                net.driven = net.driven < 0 ? high
                             : highWins_    ? (net.driven | high)
                                            : (net.driven & high);
            } else {
                // An input is low when either its set drive or a signal pulls it low, and a single
                // low input takes the whole net down unless an output or a stuck fault decides it.
                const std::uint8_t pulled = drive_[std::size_t(p)] & signals[std::size_t(p)];
                net.floatHigh = net.floatHigh && ((pulled >> bit) & 1);
            }
        }
    }
    for (const Fault& f : faults_) {
        if (isStuck(f.kind)) {
            NetState& net = state[std::size_t(netOf[std::size_t(f.line)])];
            const int high = f.kind == FaultKind::StuckHigh ? 1 : 0;
            net.stuck = net.stuck < 0 ? high : (net.stuck & high);
        }
    }
    return state;
}

// The levels once delays are over, except that a slow short counts only if it is passed in. A
// stuck fault beats the outputs, and the outputs beat the pull-ups.
std::uint32_t SimulatedCard::settledLevels(const std::vector<Fault>& slowShorts,
                                           Clock::time_point at) const {
    const std::array<int, kPins> netOf = nets(slowShorts);
    const std::vector<NetState> state = netStates(netOf, at);
    std::uint32_t levels = 0;
    for (int line = 0; line < kPins; ++line) {
        const NetState& net = state[std::size_t(netOf[std::size_t(line)])];
        bool high = net.floatHigh;
        if (net.stuck >= 0) {
            high = net.stuck == 1;
        } else if (net.driven >= 0) {
            high = net.driven == 1;
        }
        levels |= std::uint32_t(high) << line;
    }
    return levels;
}

std::vector<SimulatedCard::Fault> SimulatedCard::actingSlowShorts(Clock::time_point at) const {
    std::vector<Fault> acting;
    std::size_t slow = 0;
    for (const Fault& f : faults_) {
        if (f.kind == FaultKind::SlowShort) {
            // A slow short that track() has not yet given an entry counts as not apart.
            const std::optional<Clock::time_point> since =
                slow < apartSince_.size() ? apartSince_[slow] : std::nullopt;
            ++slow;
            // Acts from the full delay on: lines apart since 0 with a delay of 500 us are joined
            // at 500 us, not at 499.
            if (since && at - *since >= std::chrono::microseconds(f.delayUs)) {
                acting.push_back(f);
            }
        }
    }
    return acting;
}

std::uint32_t SimulatedCard::levelsAt(Clock::time_point at) const {
    std::uint32_t levels = settledLevels(actingSlowShorts(at), at);
    for (const Fault& f : faults_) {
        if (f.kind == FaultKind::SlowLine) {
            const Pending& p = slowLines_[std::size_t(f.line)];
            const bool high =
                at - p.since >= std::chrono::microseconds(f.delayUs) ? p.target : p.from;
            // Only the slow line's own bit is replaced; other pins of its net have already moved.
            levels = (levels & ~card::lineBit(f.line)) | (std::uint32_t(high) << f.line);
        }
    }
    return levels;
}

// The level on the pins themselves, whichever way the port is set. The port must be 0 to 2, as it
// is not checked.
std::uint8_t SimulatedCard::pinLevels(int port) const {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (!present()) {
        return 0xFF; // nothing on the bus but its pull-ups
    }
    return card::portByteOf(levelsAt(now()), card::kPorts[std::size_t(port)]);
}

// Returns 0 even when the address hits no register, so a missing card shows only in what is read
// back. Only the low byte of value is used.
std::int16_t SimulatedCard::Out8255(std::int16_t port, std::int16_t value) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    const int reg = registerOf(port);
    const auto byte = static_cast<std::uint8_t>(value & 0xFF);
    // Noted before the address is checked, because with an echoing bus no address is the card's
    // and yet the byte must come back.
    lastWritten_ = byte; // what a bus holding its last level gives back
    if (reg < 0) {
        return 0;
    }
    if (reg != kControl) {
        latch_[static_cast<std::size_t>(reg)] = byte;
    } else if (byte & kModeSet) {
        control_ = byte;
        if (!has(FaultKind::LatchesKept)) {
            // A mode word clears the three latches, so a port that stays an output drops to 0 and
            // must be written again.
            latch_.fill(0);
        }
    } else {
        // Bits 1 to 3 name the line of port C and bit 0 its new level: byte 07 sets bit 3, byte 06
        // clears it. The latch changes even where that half is an input.
        const int bit = (byte >> 1) & 0x07;
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        auto& c = latch_[kPortC];
        c = static_cast<std::uint8_t>((byte & 0x01) ? (c | mask) : (c & ~mask));
    }
    changed();
    return 0;
}

// Output bits come back from the latch and input bits from the pins, so a short on an output line
// does not show in a read of its own port.
std::int16_t SimulatedCard::In8255(std::int16_t port) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (has(FaultKind::EchoingBus)) {
        return lastWritten_;
    }
    const int reg = registerOf(port);
    if (reg < 0 || reg == kControl) {
        return 0xFF; // not on the card, and the control register cannot be read back
    }
    const auto index = static_cast<std::size_t>(reg);
    const bool dead = std::any_of(faults_.begin(), faults_.end(), [reg](const Fault& f) {
        return f.kind == FaultKind::DeadPort && int(card::portOfLine(f.line)) == reg;
    });
    // A dead port has no output bits here, so its latch is never what is read.
    const std::uint8_t outputs = dead ? 0 : outputMask(reg);
    std::uint8_t pins = pinLevels(reg);
    for (const Fault& f : faults_) {
        if (f.kind == FaultKind::Intermittent && int(card::portOfLine(f.line)) == reg) {
            // A small generator of our own: the same seed gives the same bad reads on
            // every platform.
            noise_ ^= noise_ << 13;
            // The generator moves on once for each such fault at each read of its port, so the
            // same bad reads come back only for the same sequence of reads.
            noise_ ^= noise_ >> 17;
            noise_ ^= noise_ << 5;
            if (noise_ % 100 < std::uint32_t(f.percent)) {
                // Flips the pin's level only; on an output line the mask below discards it.
                pins = static_cast<std::uint8_t>(pins ^ (1u << card::bitOfLine(f.line)));
            }
        }
    }
    // With output mask 0F, latch A5 and pins 3C this gives 05 from the latch and 30 from the pins,
    // so 35.
    return static_cast<std::int16_t>((latch_[index] & outputs) | (pins & ~outputs & 0xFF));
}

void SimulatedCard::setBase(std::int16_t base) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    base_ = base;
    baseChosen_ = true;
    changed();
}

// Takes the base only if none was set or adopted before; setBase() can still change it afterwards.
void SimulatedCard::adoptBase(std::int16_t base) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (baseChosen_) {
        return;
    }
    baseChosen_ = true;
    base_ = base;
    changed();
}

card::Plug SimulatedCard::plug() const {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    return plug_;
}

void SimulatedCard::setPlug(card::Plug plug) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    plug_ = std::move(plug);
    changed();
}

// Gives the first fault only; with several set, faults() has the rest.
SimulatedCard::Fault SimulatedCard::fault() const {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    return faults_.empty() ? Fault{} : faults_.front();
}

std::vector<SimulatedCard::Fault> SimulatedCard::faults() const {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    return faults_;
}

// Replaces the whole list, so faults set earlier are gone; the kind None leaves the list empty.
void SimulatedCard::setFault(Fault fault) {
    setFaults(fault.kind == FaultKind::None ? std::vector<Fault>{} : std::vector<Fault>{fault});
}

void SimulatedCard::setFaults(std::vector<Fault> faults) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    faults_ = std::move(faults);
    changed();
}

// The level is kept even while the line is an output, and counts once it is an input. Port and bit
// must be in range, as neither is checked.
void SimulatedCard::driveInput(int port, int bit, bool high) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    auto& drive = drive_[static_cast<std::size_t>(port)];
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    drive = static_cast<std::uint8_t>(high ? (drive | mask) : (drive & ~mask));
    changed();
}

// What was last set for the line, not the level on its pin, which an output, a short or a signal
// may make different.
bool SimulatedCard::drivenHigh(int port, int bit) const {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    return (drive_[static_cast<std::size_t>(port)] >> bit) & 1;
}

void SimulatedCard::drivePins(int port, std::uint8_t levels) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    drive_[static_cast<std::size_t>(port)] = levels;
    changed();
}

// An empty function brings back the steady clock. Signals and delays store times of the clock in
// use when they start, so set the clock before them.
void SimulatedCard::setClock(std::function<Clock::time_point()> now) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    clock_ = std::move(now);
    changed();
}

void SimulatedCard::setSeed(unsigned seed) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    // A generator of shifts and XORs started at 0 would give 0 for ever, so 0 becomes 1.
    noise_ = seed == 0 ? 1 : seed;
}

// The bits that the square wave and the switch leave high; a 0 pulls the pin low where it is an
// input.
std::uint8_t SimulatedCard::signalLevels(int port, Clock::time_point now) const {
    std::uint8_t levels = 0xFF;
    const auto pullLow = [&](int line) {
        if (line / kBits == port) {
            levels = static_cast<std::uint8_t>(levels & ~(1u << (line % kBits)));
        }
    };
    // The wave starts high and is low in each odd half period: with a period of 1000 us it is low
    // at 700 us (half 1) and high at 1200 us (half 2).
    if (squareLine_ >= 0 && ((now - squareStart_) / squareHalf_) % 2 == 1) {
        pullLow(squareLine_);
    }
    if (switchLine_ >= 0) {
        bool high = true;
        // The steps are in order of time, so the last one already reached gives the level. Before
        // the first step the line is high.
        for (const auto& [at, level] : switchSteps_) {
            if (at <= now) {
                high = level;
            }
        }
        if (!high) {
            pullLow(switchLine_);
        }
    }
    return levels;
}

void SimulatedCard::setSquareWave(int line, int periodUs) {
    {
        const std::lock_guard<std::recursive_mutex> hold(mutex_);
        squareLine_ = periodUs > 0 ? line : -1;
        // At least 1 us, since signalLevels() divides by it.
        squareHalf_ = std::chrono::microseconds(std::max(1, periodUs / 2));
        squareStart_ = now();
    }
    changed();
}

// A pressed switch pulls its line low. There is one switch: pressing on another line moves it
// there, and a new press replaces whatever bounces were still to come.
void SimulatedCard::pressSwitch(int line, bool pressed) {
    {
        const std::lock_guard<std::recursive_mutex> hold(mutex_);
        const Clock::time_point at = now();
        // The contact chatters: level, then the other, and so on, settling on the last.
        static constexpr int kBounceUs[] = {0, 150, 400, 700, 1100, 1600, 2200};
        if (switchLine_ != line) {
            switchSteps_.clear();
        }
        switchLine_ = line;
        bool level = !pressed;
        std::vector<std::pair<Clock::time_point, bool>> steps;
        for (std::size_t i = 0; i < std::size(kBounceUs); ++i) {
            // Even steps have the final level and odd ones the opposite. A press goes low at 0,
            // high at 150 us, low at 400 us and so on, and is low for good from 2200 us.
            steps.emplace_back(at + std::chrono::microseconds(kBounceUs[i]),
                               i % 2 == 0 ? level : !level);
        }
        steps.back().second = level;
        steps.emplace_back(at + std::chrono::microseconds(2500), level);
        switchSteps_ = std::move(steps);
    }
    changed();
}

} // namespace simulated

namespace simulated {

namespace {

// What must follow the colon in a fault's text.
enum class Takes { Nothing, Line, TwoLines, Port };
struct FaultName {
    std::string_view name;
    SimulatedCard::FaultKind kind;
    Takes takes;
};
using Kind = SimulatedCard::FaultKind;
// The names parseFault() accepts, listed in this order when a name is unknown. ShortedNeighbours
// has none, so it can be set only from code.
constexpr FaultName kFaultNames[] = {
    {"stuck-low", Kind::StuckLow, Takes::Line},
    {"stuck-high", Kind::StuckHigh, Takes::Line},
    {"short", Kind::Short, Takes::TwoLines},
    {"crossed", Kind::Crossed, Takes::TwoLines},
    {"open", Kind::Open, Takes::Line},
    {"no-card", Kind::NoCard, Takes::Nothing},
    {"dead-port", Kind::DeadPort, Takes::Port},
    {"output-stuck-low", Kind::OutputStuckLow, Takes::Line},
    {"output-stuck-high", Kind::OutputStuckHigh, Takes::Line},
    {"slow", Kind::SlowLine, Takes::Line},
    {"slow-short", Kind::SlowShort, Takes::TwoLines},
    {"intermittent", Kind::Intermittent, Takes::Line},
    {"latches-kept", Kind::LatchesKept, Takes::Nothing},
    {"echoing-bus", Kind::EchoingBus, Takes::Nothing},
};

} // namespace

// Splits the text at the first colon, then the rest at the first comma, and refuses what does not
// fit the kind. The delay and the percentage are not part of the text, so a fault keeps its own
// defaults for them.
card::OrRefused<SimulatedCard::Fault> parseFault(std::string_view text) {
    const auto colon = text.find(':');
    const std::string_view kind = text.substr(0, colon);
    const FaultName* found = nullptr;
    std::string known;
    for (const FaultName& name : kFaultNames) {
        // Goes on after a match, since the same loop gathers the names for the refusal.
        found = name.name == kind ? &name : found;
        known += (known.empty() ? "" : ", ") + std::string(name.name);
    }
    if (!found) {
        return card::Refusal::because("unknown fault '" + std::string(text) + "' (known: " + known +
                                      ")");
    }
    SimulatedCard::Fault fault;
    fault.kind = found->kind;
    const std::string_view where =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    const auto comma = where.find(',');
    const std::optional<int> first = card::parseLineName(where.substr(0, comma));
    const std::optional<int> second = card::parseLineName(
        comma == std::string_view::npos ? std::string_view() : where.substr(comma + 1));
    const bool port = where.size() == 1 && where[0] >= 'A' && where[0] <= 'C';
    bool ok = false;
    switch (found->takes) {
    case Takes::Nothing:
        // Even a bare colon is refused here: no-card is accepted, no-card: is not.
        ok = colon == std::string_view::npos;
        break;
    case Takes::Line:
        ok = comma == std::string_view::npos && first;
        break;
    case Takes::TwoLines:
        ok = first && second;
        break;
    case Takes::Port:
        ok = port;
        break;
    }
    if (!ok) {
        const std::string needs = found->takes == Takes::Nothing ? "no pin"
                                  : found->takes == Takes::Line
                                      ? "one pin, as in " + std::string(found->name) + ":A3"
                                  : found->takes == Takes::TwoLines
                                      ? "two pins, as in " + std::string(found->name) + ":A1,A2"
                                      : "a port, as in " + std::string(found->name) + ":A";
        return card::Refusal::because("fault '" + std::string(text) + "' needs " + needs);
    }
    if (found->takes == Takes::TwoLines && *first == *second) {
        return card::Refusal::because("fault '" + std::string(text) + "' needs two different pins");
    }
    fault.line = port ? (where[0] - 'A') * card::kBitsPerPort : first.value_or(0);
    fault.otherLine = second.value_or(0);
    return fault;
}

// Written by hand, not made from kFaultNames, so a name added there must be added here too.
std::string faultHelp() {
    return "stuck-low:A3, stuck-high:B5, short:A1,A2, crossed:A4,A5, open:A6, no-card, "
           "dead-port:B, output-stuck-low:A3, output-stuck-high:A3, slow:C2 (500 us), "
           "slow-short:A1,A2, intermittent:B4 (5 % of reads), latches-kept, echoing-bus";
}

} // namespace simulated
