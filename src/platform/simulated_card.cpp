#include "platform/simulated_card.h"

namespace platform {
namespace {

constexpr int kPortA = 0;
constexpr int kPortB = 1;
constexpr int kPortC = 2;
constexpr int kControl = 3;
constexpr std::uint8_t kModeSet = 0x80;

} // namespace

SimulatedCard::SimulatedCard(std::int16_t base)
    : base_(base) {}

int SimulatedCard::registerOf(std::int16_t port) const {
    const int offset = port - base_;
    return offset >= 0 && offset <= kControl ? offset : -1;
}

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

std::int16_t SimulatedCard::Out8255(std::int16_t port, std::int16_t value) {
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
    return 0;
}

std::int16_t SimulatedCard::In8255(std::int16_t port) {
    const int reg = registerOf(port);
    if (reg < 0 || reg == kControl) {
        return 0xFF; // not on the card, and the control register cannot be read back
    }
    const auto index = static_cast<std::size_t>(reg);
    const std::uint8_t driven = outputMask(reg);
    return static_cast<std::int16_t>((latch_[index] & driven) | (pins_[index] & ~driven & 0xFF));
}

void SimulatedCard::drivePins(int port, std::uint8_t levels) {
    pins_[static_cast<std::size_t>(port)] = levels;
}

} // namespace platform
