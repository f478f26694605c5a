#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace card {

// An LED's state is its indicator's fill style: 0 solid (lit), 1 transparent (dark).
using FillFlag = std::int16_t;
inline constexpr FillFlag kLit = 0;
inline constexpr FillFlag kDark = 1;

inline constexpr int kBitsPerPort = 8;
// The eight LEDs of one port, bit 0 first.
using PortLeds = std::array<FillFlag, kBitsPerPort>;
inline constexpr PortLeds kAllDark{kDark, kDark, kDark, kDark, kDark, kDark, kDark, kDark};

enum class Port { A = 0, B = 1, C = 2 };
inline constexpr std::array<Port, 3> kPorts{Port::A, Port::B, Port::C};
inline constexpr int kPortCount = 3;

// A lit LED is a 1 bit: 255 minus the weighted sum of the fill flags.
std::int16_t portByte(const PortLeds& leds);

// A bit button turns a dark LED lit, and anything else dark.
constexpr FillFlag toggled(FillFlag flag) {
    return flag == kDark ? kLit : kDark;
}

// The counter's bits in the LEDs, using 16-bit remainder and floor division.
PortLeds counterLeds(std::int16_t step);

// The Auto Test's two alternating patterns for ports A and C; port B shows the complement.
enum class Phase { Plus, Minus };
PortLeds patternLeds(Phase phase);
PortLeds complement(const PortLeds& leds);

// A read succeeded exactly when it gave a byte; anything else is the driver's failure.
constexpr bool isByte(std::int16_t value) {
    return value >= 0 && value <= 255;
}

// What an input display shows for a byte read: its complement in decimal. A result
// outside 0..255 is a failed read and never shows as a number.
std::string inputDisplayText(std::int16_t value);
inline constexpr const char* kReadFailedText = "Read error";

// The eight bit sources of the 8255 mode 0 control word, in the dialog's names.
struct ControlWordBits {
    std::int16_t PcLowerIn = 0;
    std::int16_t PbIn = 0;
    std::int16_t GroupBMode = 0;
    std::int16_t PcUpperIn = 0;
    std::int16_t PaIn = 0;
    std::int16_t GroupAMode0 = 0;
    std::int16_t GroupAMode1 = 0;
    std::int16_t ModeSetFlag = 0;
};

std::int16_t controlWord(const ControlWordBits& bits);

// Mode 0 with every port an input, as the 8255 comes out of reset: the state that drives
// no line, in which the check and the monitor leave the card.
inline constexpr std::int16_t kAllInputsControl = 0x9B;
// Mode 0 with port A the only output: the check's probe of a card, where whatever a plug
// joins port A to is an input and nothing is driven against it.
inline constexpr std::int16_t kPortAOutputControl = 0x8B;

} // namespace card
