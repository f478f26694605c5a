/*
 * Simulates an 8255 port card in memory. Writes change the port latches or the control byte, and
 * reads work out the pin levels afresh from those, the cable, the fault and the levels driven from
 * outside, so no derived level is stored that could go stale. Calls that change this state end in
 * changed(), which tells the listener once the new state is in place.
 */
#include "platform/simulated_card.h"

#include <numeric>
#include <utility>

namespace platform {
namespace {

constexpr int kPortA = 0;
constexpr int kPortB = 1;
constexpr int kPortC = 2;
constexpr int kControl = 3;
constexpr std::uint8_t kModeSet = 0x80;
constexpr int kPins = SimulatedCard::kPorts * SimulatedCard::kBits;

constexpr int pin(int port, int bit) {
    return port * SimulatedCard::kBits + bit;
}

// The pins that a wire or a short joins into one net.
class Nets {
public:
    // Each pin starts as its own parent, that is, as a net of one.
    Nets() { std::iota(parent_.begin(), parent_.end(), 0); }
    int find(int p) {
        while (parent_[std::size_t(p)] != p) {
            // Points each pin passed at its grandparent, which shortens the path for later
            // searches without changing the root.
            p = parent_[std::size_t(p)] = parent_[std::size_t(parent_[std::size_t(p)])];
        }
        return p;
    }
    void join(int a, int b) { parent_[std::size_t(find(a))] = find(b); }

private:
    std::array<int, kPins> parent_{};
};

std::pair<int, int> cablePorts(SimulatedCard::Cable cable) {
    switch (cable) {
    case SimulatedCard::Cable::AtoB:
        return {kPortA, kPortB};
    case SimulatedCard::Cable::AtoC:
        return {kPortA, kPortC};
    case SimulatedCard::Cable::BtoC:
        return {kPortB, kPortC};
    case SimulatedCard::Cable::None:
        break;
    }
    // No cable; pinLevels() takes a negative port as nothing to join.
    return {-1, -1};
}

} // namespace

SimulatedCard::SimulatedCard(std::int16_t base)
    : base_(base) {}

// Gives 0 to 2 for the ports and 3 for the control register, or -1 for an address outside these
// four or when no card is present.
int SimulatedCard::registerOf(std::int16_t port) const {
    const int offset = port - base_;
    return present() && offset >= 0 && offset <= kControl ? offset : -1;
}

void SimulatedCard::changed() const {
    if (onChange_) {
        onChange_();
    }
}

// A set bit in the result is an output pin, while a set direction bit in the control byte means
// input. Port C is split in halves: control 0x81 gives 0xFF for A and B but 0xF0 for C, whose low
// half is input.
std::uint8_t SimulatedCard::outputMask(int port) const {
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

std::uint8_t SimulatedCard::pinLevels(int port) const {
    if (!present()) {
        return 0xFF; // nothing on the bus but its pull-ups
    }
    Nets nets;
    const auto [from, to] = cablePorts(cable_);
    if (from >= 0) {
        for (int bit = 0; bit < kBits; ++bit) {
            nets.join(pin(from, bit), pin(to, bit));
        }
    }
    // The top bit has no higher neighbour in its port, so a short there joins nothing.
    if (fault_.kind == FaultKind::ShortedNeighbours && fault_.bit + 1 < kBits) {
        nets.join(pin(fault_.port, fault_.bit), pin(fault_.port, fault_.bit + 1));
    }

    // Per net: a stuck pin wins; else the outputs, low winning a fight; else the pull-ups
    // and whatever the technician pulls low.
    std::array<int, kPins> driven{}; // -1 none, 0 low, 1 high
    std::array<bool, kPins> floatHigh{};
    driven.fill(-1);
    floatHigh.fill(true);
    for (int p = 0; p < kPorts; ++p) {
        const std::uint8_t mask = outputMask(p);
        for (int bit = 0; bit < kBits; ++bit) {
            const auto net = std::size_t(nets.find(pin(p, bit)));
            // An output pin contributes its latch bit, an input pin the level driven from outside;
            // what is driven onto an output is ignored here.
            const bool high = (mask >> bit) & 1 ? (latch_[std::size_t(p)] >> bit) & 1
                                                : (drive_[std::size_t(p)] >> bit) & 1;
            if ((mask >> bit) & 1) {
                // The first output on a net sets its level and later ones are ANDed in, so 1
                // followed by 0 gives 0.
                driven[net] = driven[net] < 0 ? int(high) : (driven[net] & int(high));
            } else {
                floatHigh[net] = floatHigh[net] && high;
            }
        }
    }
    // Net numbers start at 0, so -1 matches none. A stuck pin holds its whole net, including a pin
    // at the cable's other end.
    int stuckNet = -1;
    if (fault_.kind == FaultKind::StuckHigh || fault_.kind == FaultKind::StuckLow) {
        stuckNet = nets.find(pin(fault_.port, fault_.bit));
    }

    std::uint8_t levels = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int net = nets.find(pin(port, bit));
        const bool high = net == stuckNet                 ? fault_.kind == FaultKind::StuckHigh
                          : driven[std::size_t(net)] >= 0 ? driven[std::size_t(net)] == 1
                                                          : floatHigh[std::size_t(net)];
        levels = static_cast<std::uint8_t>(levels | (int(high) << bit));
    }
    return levels;
}

std::int16_t SimulatedCard::Out8255(std::int16_t port, std::int16_t value) {
    const int reg = registerOf(port);
    const auto byte = static_cast<std::uint8_t>(value & 0xFF);
    if (reg < 0) {
        return 0;
    }
    // The latch takes the byte even where the port is an input; it shows once those pins become
    // outputs.
    if (reg != kControl) {
        latch_[static_cast<std::size_t>(reg)] = byte;
    } else if (byte & kModeSet) {
        control_ = byte;
        // Setting the mode clears all the latches, so pins that are outputs start low.
        latch_.fill(0);
    } else {
        // With the top bit clear, the byte changes one bit of port C: bits 1 to 3 choose it and
        // bit 0 is its new value. 0x0D chooses bit 6 and sets it.
        const int bit = (byte >> 1) & 0x07;
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        auto& c = latch_[kPortC];
        c = static_cast<std::uint8_t>((byte & 0x01) ? (c | mask) : (c & ~mask));
    }
    changed();
    return 0;
}

std::int16_t SimulatedCard::In8255(std::int16_t port) {
    const int reg = registerOf(port);
    if (reg < 0 || reg == kControl) {
        return 0xFF; // not on the card, and the control register cannot be read back
    }
    const auto index = static_cast<std::size_t>(reg);
    const std::uint8_t outputs = outputMask(reg);
    // Output bits come back from the latch, not the pins, so a stuck or shorted output still reads
    // as written; the fault shows on input pins of the same net and in pinLevels().
    return static_cast<std::int16_t>((latch_[index] & outputs) |
                                     (pinLevels(reg) & ~outputs & 0xFF));
}

void SimulatedCard::setBase(std::int16_t base) {
    base_ = base;
    changed();
}

void SimulatedCard::setCable(Cable cable) {
    cable_ = cable;
    changed();
}

void SimulatedCard::setFault(Fault fault) {
    fault_ = fault;
    changed();
}

// The level is kept even while the pin is an output and counts again once it is an input. The port
// is used as an index unchecked, so it must be a valid one.
void SimulatedCard::driveInput(int port, int bit, bool high) {
    auto& drive = drive_[static_cast<std::size_t>(port)];
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    drive = static_cast<std::uint8_t>(high ? (drive | mask) : (drive & ~mask));
    changed();
}

bool SimulatedCard::drivenHigh(int port, int bit) const {
    return (drive_[static_cast<std::size_t>(port)] >> bit) & 1;
}

void SimulatedCard::drivePins(int port, std::uint8_t levels) {
    drive_[static_cast<std::size_t>(port)] = levels;
    changed();
}

} // namespace platform
