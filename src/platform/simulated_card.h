#pragma once

#include "card/port_driver.h"

#include <array>
#include <cstdint>

namespace platform {

// An 8255 card in mode 0, for benches without one. After power-up every port is an
// input. A mode-set control word (bit 7 set) programs the directions and clears every
// output latch; a control word with bit 7 clear sets or resets one bit of port C.
// An output port reads back its latch; an input port reads its pins, which float to
// the pull-ups (0xFF) unless something drives them. Other addresses are not on the
// card: they read 0xFF and lose writes.
class SimulatedCard final : public card::PortDriver {
public:
    static constexpr std::int16_t kDefaultBase = 0x300;
    static constexpr std::uint8_t kPowerUpControl = 0x9B; // mode 0, all ports input

    explicit SimulatedCard(std::int16_t base = kDefaultBase);

    std::int16_t Out8255(std::int16_t port, std::int16_t value) override;
    std::int16_t In8255(std::int16_t port) override;

    // What a bench or a test drives onto the pins of a port (0..2 for A..C).
    void drivePins(int port, std::uint8_t levels);
    std::uint8_t latch(int port) const { return latch_[static_cast<std::size_t>(port)]; }
    std::uint8_t controlRegister() const { return control_; }
    // The bits of a port that the card drives as outputs.
    std::uint8_t outputMask(int port) const;

private:
    int registerOf(std::int16_t port) const;

    std::int16_t base_;
    std::uint8_t control_ = kPowerUpControl;
    std::array<std::uint8_t, 3> latch_{};
    std::array<std::uint8_t, 3> pins_{0xFF, 0xFF, 0xFF};
};

} // namespace platform
