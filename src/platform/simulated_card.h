#pragma once

#include "card/port_driver.h"

#include <array>
#include <cstdint>
#include <functional>

namespace platform {

// An 8255 card in mode 0 on a bench, for technicians without one. After power-up every
// port is an input. A mode-set control word (bit 7 set) programs the directions and
// clears every output latch; a control word with bit 7 clear sets or resets one bit of
// port C. An output port reads back its latch; an input port reads its pins.
//
// The bench around it: a pin that nothing drives floats to its pull-up (high) unless the
// technician pulls it low; a loopback cable joins the pins of two ports bit for bit; and
// faults to practise on. Addresses not on the card read 0xFF and lose writes.
class SimulatedCard final : public card::PortDriver {
public:
    static constexpr std::int16_t kDefaultBase = 0x300;
    static constexpr std::uint8_t kPowerUpControl = 0x9B; // mode 0, all ports input
    static constexpr int kPorts = 3;
    static constexpr int kBits = 8;

    enum class Cable { None, AtoB, AtoC, BtoC };
    enum class FaultKind { None, StuckHigh, StuckLow, ShortedNeighbours, NoCard };
    struct Fault {
        FaultKind kind = FaultKind::None;
        int port = 0; // 0..2 for A..C
        int bit = 0;  // a shorted pair is bit and bit + 1
        bool operator==(const Fault&) const = default;
    };

    explicit SimulatedCard(std::int16_t base = kDefaultBase);

    std::int16_t Out8255(std::int16_t port, std::int16_t value) override;
    std::int16_t In8255(std::int16_t port) override;

    // The register state, as a logic analyser on the card would see it.
    std::uint8_t latch(int port) const { return latch_[static_cast<std::size_t>(port)]; }
    std::uint8_t controlRegister() const { return control_; }
    // The bits of a port that the card drives as outputs.
    std::uint8_t outputMask(int port) const;
    // What the pins of a port carry now: outputs, cable, pull-ups, drives and faults.
    std::uint8_t pinLevels(int port) const;

    // The bench.
    std::int16_t base() const { return base_; }
    void setBase(std::int16_t base);
    Cable cable() const { return cable_; }
    void setCable(Cable cable);
    Fault fault() const { return fault_; }
    void setFault(Fault fault);
    bool present() const { return fault_.kind != FaultKind::NoCard; }
    // The technician pulls an input pin low, or lets it float high again.
    void driveInput(int port, int bit, bool high);
    bool drivenHigh(int port, int bit) const;
    void drivePins(int port, std::uint8_t levels);

    // Called after every change of what the card or the bench holds.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    int registerOf(std::int16_t port) const;
    void changed() const;

    std::int16_t base_;
    std::uint8_t control_ = kPowerUpControl;
    std::array<std::uint8_t, kPorts> latch_{};
    std::array<std::uint8_t, kPorts> drive_{0xFF, 0xFF, 0xFF};
    Cable cable_ = Cable::None;
    Fault fault_;
    std::function<void()> onChange_;
};

} // namespace platform
