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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simulated {

// An 8255 card in mode 0, simulated, for technicians without one. After power-up every
// port is an input. A mode-set control word (bit 7 set) programs the directions and
// clears every output latch; a control word with bit 7 clear sets or resets one bit of
// port C. An output port reads back its latch; an input port reads its pins.
//
// What is around it: a pin that nothing drives floats to its pull-up (high) unless the
// technician pulls it low; loopback cables join the pins of two ports, or port C's two
// halves, bit for bit; and faults to practise on, several at once. Pins joined by a cable
// or a short form one net: a stuck pin decides the whole net, else its outputs do (low
// wins a fight, or high where the card is set so), else its pull-ups and whatever pulls
// an input low. Addresses not on the card read 0xFF and lose writes.
class SimulatedCard final : public card::PortDriver {
public:
    static constexpr std::uint8_t kPowerUpControl = card::kAllInputsControl;
    using Clock = std::chrono::steady_clock;

    // Each names its line (and a second line) in the card's numbering, A0 = 0 to C7 = 23.
    enum class FaultKind {
        None,
        StuckHigh, // the line's whole net, whatever drives it
        StuckLow,
        ShortedNeighbours, // the line and the next bit of its port
        NoCard,            // reads give FF, writes vanish
        Short,             // joins line and otherLine
        Crossed,           // swaps the cable wires of line and otherLine at the far end
        Open,              // breaks the cable wire of line
        DeadPort,          // line's port never drives and reads back its pins, not its latch
        OutputStuckLow,    // line's output stage drives low whatever is latched; its input
        OutputStuckHigh,   // is sound
        SlowLine,          // line's net takes delayUs to follow a change
        SlowShort,         // joins line and otherLine once they have differed for delayUs
        Intermittent,      // line reads the wrong level on percent of the reads
        LatchesKept,       // a mode set leaves the output latches as they were
        EchoingBus,        // no card, and every read gives back the last byte written
    };
    struct Fault {
        FaultKind kind = FaultKind::None;
        int line = 0;
        int otherLine = 0; // the second line of a short or a crossed pair
        int delayUs = 500; // SlowLine, SlowShort
        int percent = 5;   // Intermittent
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

    // Where it is jumpered, what is wired to it, what is wrong with it.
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
    Fault fault() const;
    std::vector<Fault> faults() const;
    void setFault(Fault fault);
    void setFaults(std::vector<Fault> faults);
    bool present() const;
    // Where outputs fight on a net: low wins (wired AND, most cards) or high wins.
    void setHighWins(bool highWins);
    bool highWins() const;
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

    // The card's time, for slow lines and the signals: the steady clock unless a test
    // gives its own, which it then advances as it likes.
    void setClock(std::function<Clock::time_point()> now);
    // Where the intermittent pins' bad reads fall: the same seed, the same reads.
    void setSeed(unsigned seed);

    // Called after every change of what the card or what is around it holds. Every call is safe
    // from any thread; the Input Monitor samples from its own.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    struct NetState;
    // A change that takes time: since when it is under way, from which level.
    struct Pending {
        bool target = true;
        bool from = true;
        Clock::time_point since{};
    };
    int registerOf(std::int16_t port) const;
    void changed();
    void track(Clock::time_point at);
    Clock::time_point now() const;
    bool has(FaultKind kind) const;
    std::array<int, card::kLines> partners() const;
    std::array<int, card::kLines> nets(const std::vector<Fault>& shorts) const;
    std::vector<NetState> netStates(const std::array<int, card::kLines>& netOf,
                                    Clock::time_point at) const;
    // Every line's level with the slow shorts given acting, and none of the slow lines' lag.
    std::uint32_t settledLevels(const std::vector<Fault>& slowShorts, Clock::time_point at) const;
    std::uint32_t levelsAt(Clock::time_point at) const;
    std::vector<Fault> actingSlowShorts(Clock::time_point at) const;
    std::uint8_t signalLevels(int port, Clock::time_point at) const;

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
    bool highWins_ = false;
    std::uint8_t lastWritten_ = 0xFF;
    std::function<Clock::time_point()> clock_;
    std::array<Pending, card::kLines> slowLines_{};
    // For each slow short (in the order of faults_): since when its lines differ, if they do.
    std::vector<std::optional<Clock::time_point>> apartSince_;
    std::uint32_t noise_ = 1;
    mutable std::recursive_mutex mutex_;
};

// A fault as the command line gives it: stuck-low:A3, stuck-high:B5, short:A1,A2,
// crossed:A4,A5, open:A6, no-card, and the others faultHelp lists. Anything else is
// refused in words.
card::OrRefused<SimulatedCard::Fault> parseFault(std::string_view text);
// Every fault parseFault reads, one example each, for the help.
std::string faultHelp();

} // namespace simulated
