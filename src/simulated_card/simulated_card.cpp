#include "simulated_card/simulated_card.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

namespace simulated {
namespace {

constexpr int kPortA = 0;
constexpr int kPortB = 1;
constexpr int kPortC = 2;
constexpr int kControl = 3;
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
    Nets() { std::iota(parent_.begin(), parent_.end(), 0); }
    int find(int p) {
        while (parent_[std::size_t(p)] != p) {
            p = parent_[std::size_t(p)] = parent_[std::size_t(parent_[std::size_t(p)])];
        }
        return p;
    }
    void join(int a, int b) { parent_[std::size_t(find(a))] = find(b); }

private:
    std::array<int, kPins> parent_{};
};

bool isStuck(SimulatedCard::FaultKind kind) {
    return kind == SimulatedCard::FaultKind::StuckHigh ||
           kind == SimulatedCard::FaultKind::StuckLow;
}

} // namespace

// What decides one net's level, strongest first.
struct SimulatedCard::NetState {
    int stuck = -1;        // -1 none, 0 low, 1 high; stuck low wins over stuck high
    int driven = -1;       // -1 no output on the net, else the outputs' wired AND
    bool floatHigh = true; // pull-ups, unless an input is pulled low
};

SimulatedCard::SimulatedCard(std::int16_t base)
    : base_(base) {}

int SimulatedCard::registerOf(std::int16_t port) const {
    const int offset = port - base_;
    return present() && offset >= 0 && offset <= kControl ? offset : -1;
}

void SimulatedCard::changed() const {
    if (onChange_) {
        onChange_();
    }
}

bool SimulatedCard::present() const {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    return std::none_of(faults_.begin(), faults_.end(),
                        [](const Fault& f) { return f.kind == FaultKind::NoCard; });
}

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
// and a crossed pair's wires land on each other's partners.
std::array<int, kPins> SimulatedCard::partners() const {
    std::array<int, kPins> partner{};
    partner.fill(-1);
    for (int line = 0; line < kPins; ++line) {
        partner[std::size_t(line)] = plug_.partner(line);
    }
    for (const Fault& f : faults_) {
        const int a = f.line;
        const int b = f.otherLine;
        if (f.kind == FaultKind::Open && partner[std::size_t(a)] >= 0) {
            partner[std::size_t(partner[std::size_t(a)])] = -1;
            partner[std::size_t(a)] = -1;
        } else if (f.kind == FaultKind::Crossed && partner[std::size_t(a)] >= 0 &&
                   partner[std::size_t(b)] >= 0) {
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

// Each pin's net, named by one of its pins.
std::array<int, kPins> SimulatedCard::nets() const {
    Nets nets;
    const std::array<int, kPins> partner = partners();
    for (int p = 0; p < kPins; ++p) {
        if (partner[std::size_t(p)] >= 0) {
            nets.join(p, partner[std::size_t(p)]);
        }
    }
    for (const Fault& f : faults_) {
        if (f.kind == FaultKind::ShortedNeighbours && card::bitOfLine(f.line) + 1 < kBits) {
            nets.join(f.line, f.line + 1);
        } else if (f.kind == FaultKind::Short) {
            nets.join(f.line, f.otherLine);
        }
    }
    std::array<int, kPins> netOf{};
    for (int p = 0; p < kPins; ++p) {
        netOf[std::size_t(p)] = nets.find(p);
    }
    return netOf;
}

std::vector<SimulatedCard::NetState>
SimulatedCard::netStates(const std::array<int, kPins>& netOf) const {
    std::vector<NetState> state(kPins);
    const Clock::time_point now = Clock::now();
    const std::array<std::uint8_t, kPorts> signals{signalLevels(0, now), signalLevels(1, now),
                                                   signalLevels(2, now)};
    for (int p = 0; p < kPorts; ++p) {
        const std::uint8_t mask = outputMask(p);
        for (int bit = 0; bit < kBits; ++bit) {
            NetState& net = state[std::size_t(netOf[std::size_t(pin(p, bit))])];
            if ((mask >> bit) & 1) {
                const int high = (latch_[std::size_t(p)] >> bit) & 1;
                net.driven = net.driven < 0 ? high : (net.driven & high);
            } else {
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

std::uint8_t SimulatedCard::pinLevels(int port) const {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (!present()) {
        return 0xFF; // nothing on the bus but its pull-ups
    }
    const std::array<int, kPins> netOf = nets();
    const std::vector<NetState> state = netStates(netOf);
    std::uint8_t levels = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const NetState& net = state[std::size_t(netOf[std::size_t(pin(port, bit))])];
        bool high = net.floatHigh;
        if (net.stuck >= 0) {
            high = net.stuck == 1;
        } else if (net.driven >= 0) {
            high = net.driven == 1;
        }
        levels = static_cast<std::uint8_t>(levels | (int(high) << bit));
    }
    return levels;
}

std::int16_t SimulatedCard::Out8255(std::int16_t port, std::int16_t value) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    const int reg = registerOf(port);
    const auto byte = static_cast<std::uint8_t>(value & 0xFF);
    if (reg < 0) {
        return 0;
    }
    if (reg != kControl) {
        latch_[static_cast<std::size_t>(reg)] = byte;
    } else if (byte & kModeSet) {
        control_ = byte;
        latch_.fill(0);
    } else {
        const int bit = (byte >> 1) & 0x07;
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        auto& c = latch_[kPortC];
        c = static_cast<std::uint8_t>((byte & 0x01) ? (c | mask) : (c & ~mask));
    }
    changed();
    return 0;
}

std::int16_t SimulatedCard::In8255(std::int16_t port) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    const int reg = registerOf(port);
    if (reg < 0 || reg == kControl) {
        return 0xFF; // not on the card, and the control register cannot be read back
    }
    const auto index = static_cast<std::size_t>(reg);
    const std::uint8_t outputs = outputMask(reg);
    return static_cast<std::int16_t>((latch_[index] & outputs) |
                                     (pinLevels(reg) & ~outputs & 0xFF));
}

void SimulatedCard::setBase(std::int16_t base) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    base_ = base;
    baseChosen_ = true;
    changed();
}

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

void SimulatedCard::setFault(Fault fault) {
    setFaults(fault.kind == FaultKind::None ? std::vector<Fault>{} : std::vector<Fault>{fault});
}

void SimulatedCard::setFaults(std::vector<Fault> faults) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    faults_ = std::move(faults);
    changed();
}

void SimulatedCard::driveInput(int port, int bit, bool high) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    auto& drive = drive_[static_cast<std::size_t>(port)];
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    drive = static_cast<std::uint8_t>(high ? (drive | mask) : (drive & ~mask));
    changed();
}

bool SimulatedCard::drivenHigh(int port, int bit) const {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    return (drive_[static_cast<std::size_t>(port)] >> bit) & 1;
}

void SimulatedCard::drivePins(int port, std::uint8_t levels) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    drive_[static_cast<std::size_t>(port)] = levels;
    changed();
}

std::uint8_t SimulatedCard::signalLevels(int port, Clock::time_point now) const {
    std::uint8_t levels = 0xFF;
    const auto pullLow = [&](int line) {
        if (line / kBits == port) {
            levels = static_cast<std::uint8_t>(levels & ~(1u << (line % kBits)));
        }
    };
    if (squareLine_ >= 0 && ((now - squareStart_) / squareHalf_) % 2 == 1) {
        pullLow(squareLine_);
    }
    if (switchLine_ >= 0) {
        bool high = true;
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
        squareHalf_ = std::chrono::microseconds(std::max(1, periodUs / 2));
        squareStart_ = Clock::now();
    }
    changed();
}

void SimulatedCard::pressSwitch(int line, bool pressed) {
    {
        const std::lock_guard<std::recursive_mutex> hold(mutex_);
        const Clock::time_point now = Clock::now();
        // The contact chatters: level, then the other, and so on, settling on the last.
        static constexpr int kBounceUs[] = {0, 150, 400, 700, 1100, 1600, 2200};
        if (switchLine_ != line) {
            switchSteps_.clear();
        }
        switchLine_ = line;
        bool level = !pressed;
        std::vector<std::pair<Clock::time_point, bool>> steps;
        for (std::size_t i = 0; i < std::size(kBounceUs); ++i) {
            steps.emplace_back(now + std::chrono::microseconds(kBounceUs[i]),
                               i % 2 == 0 ? level : !level);
        }
        steps.back().second = level;
        steps.emplace_back(now + std::chrono::microseconds(2500), level);
        switchSteps_ = std::move(steps);
    }
    changed();
}

} // namespace simulated

namespace simulated {

card::OrRefused<SimulatedCard::Fault> parseFault(std::string_view text) {
    using Kind = SimulatedCard::FaultKind;
    static const std::map<std::string_view, std::pair<Kind, int>> kinds{
        {"stuck-low", {Kind::StuckLow, 1}}, {"stuck-high", {Kind::StuckHigh, 1}},
        {"short", {Kind::Short, 2}},        {"crossed", {Kind::Crossed, 2}},
        {"open", {Kind::Open, 1}},          {"no-card", {Kind::NoCard, 0}}};
    const auto colon = text.find(':');
    const auto found = kinds.find(text.substr(0, colon));
    if (found == kinds.end()) {
        return card::Refusal::because(
            "unknown fault '" + std::string(text) +
            "' (known: stuck-low, stuck-high, short, crossed, open, no-card)");
    }
    SimulatedCard::Fault fault;
    fault.kind = found->second.first;
    const int lines = found->second.second;
    const std::string_view where =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    const auto comma = where.find(',');
    const std::optional<int> first = card::parseLineName(where.substr(0, comma));
    const std::optional<int> second = card::parseLineName(
        comma == std::string_view::npos ? std::string_view() : where.substr(comma + 1));
    const bool ok = lines == 0   ? colon == std::string_view::npos
                    : lines == 1 ? comma == std::string_view::npos && first
                                 : first && second;
    if (!ok) {
        return card::Refusal::because("fault '" + std::string(text) + "' needs " +
                                      (lines == 0   ? std::string("no pin")
                                       : lines == 1 ? std::string("one pin, as in stuck-low:A3")
                                                    : std::string("two pins, as in short:A1,A2")));
    }
    if (lines == 2 && *first == *second) {
        return card::Refusal::because("fault '" + std::string(text) + "' needs two different pins");
    }
    fault.line = first.value_or(0);
    fault.otherLine = second.value_or(0);
    return fault;
}

} // namespace simulated
