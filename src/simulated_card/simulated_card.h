#pragma once

#include "card/address.h"
#include "card/encoding.h"
#include "card/lines.h"
#include "card/plug.h"
#include "card/port_driver.h"
#include "card/refusal.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace simulated {

// An 8255 card in mode 0 on a bench, for technicians without one. After power-up every
// port is an input. A mode-set control word (bit 7 set) programs the directions and
// clears every output latch; a control word with bit 7 clear sets or resets one bit of
// port C. An output port reads back its latch; an input port reads its pins.
//
// The bench around it: a pin that nothing drives floats to its pull-up (high) unless the
// technician pulls it low; loopback cables join the pins of two ports, or port C's two
// halves, bit for bit; and faults to practise on, several at once. Pins joined by a cable
// or a short form one net: a stuck pin decides the whole net, else its outputs do (low
// wins a fight), else its pull-ups and whatever pulls an input low. Addresses not on the
// card read 0xFF and lose writes.
class SimulatedCard final : public card::PortDriver {
public:
    static constexpr std::uint8_t kPowerUpControl = card::kAllInputsControl;

    // Each names its line (and a second line) in the card's numbering, A0 = 0 to C7 = 23.
    // Short joins two lines; Crossed swaps the cable wires of two lines at the far end;
    // Open breaks the cable wire of a line; ShortedNeighbours is a short of a line and the
    // next bit of its port.
    enum class FaultKind {
        None,
        StuckHigh,
        StuckLow,
        ShortedNeighbours,
        NoCard,
        Short,
        Crossed,
        Open
    };
    struct Fault {
        FaultKind kind = FaultKind::None;
        int line = 0;
        int otherLine = 0; // the second line of a short or a crossed pair
        bool operator==(const Fault&) const = default;
    };

    explicit SimulatedCard(std::int16_t base = card::kFirstBase);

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
    // The technician moves the jumper: the card answers there from now on.
    void setBase(std::int16_t base);
    // The card takes the base the tester locked, as a card jumpered to match would; only
    // once, and never after the technician has moved the jumper.
    void adoptBase(std::int16_t base);
    // The loopback plug fitted; the plug with no cable leaves every line to its pull-up.
    card::Plug plug() const;
    void setPlug(card::Plug plug);
    // One fault, as the card's window chooses it, or several at once.
    Fault fault() const { return faults_.empty() ? Fault{} : faults_.front(); }
    void setFault(Fault fault);
    void setFaults(std::vector<Fault> faults);
    bool present() const;
    // The technician pulls an input pin low, or lets it float high again.
    void driveInput(int port, int bit, bool high);
    bool drivenHigh(int port, int bit) const;
    void drivePins(int port, std::uint8_t levels);

    // Signals to practise the Input Monitor on, fed into an input line as a pull to low
    // would be. A square wave of the given period (0 stops it) on a line (port * 8 + bit):
    void setSquareWave(int line, int periodUs);
    // A switch on a line that bounces a few times over about 2 ms when it is pressed
    // (to low) or released (to high), as a real contact does.
    void pressSwitch(int line, bool pressed);
    using Clock = std::chrono::steady_clock;

    // Called after every change of what the card or the bench holds. Every call is safe
    // from any thread; the Input Monitor samples from its own.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    struct NetState;
    int registerOf(std::int16_t port) const;
    void changed() const;
    std::array<int, card::kLines> partners() const;
    std::array<int, card::kLines> nets() const;
    std::vector<NetState> netStates(const std::array<int, card::kLines>& netOf) const;
    std::uint8_t signalLevels(int port, Clock::time_point now) const;

    std::int16_t base_;
    bool baseChosen_ = false;
    std::uint8_t control_ = kPowerUpControl;
    std::array<std::uint8_t, card::kPortCount> latch_{};
    std::array<std::uint8_t, card::kPortCount> drive_{0xFF, 0xFF, 0xFF};
    card::Plug plug_;
    std::vector<Fault> faults_;
    std::function<void()> onChange_;
    int squareLine_ = -1;
    Clock::duration squareHalf_{};
    Clock::time_point squareStart_{};
    int switchLine_ = -1;
    std::vector<std::pair<Clock::time_point, bool>> switchSteps_;
    mutable std::recursive_mutex mutex_;
};

// A fault as the command line gives it: stuck-low:A3, stuck-high:B5, short:A1,A2,
// crossed:A4,A5, open:A6, no-card. Anything else is refused in words.
card::OrRefused<SimulatedCard::Fault> parseFault(std::string_view text);

} // namespace simulated
