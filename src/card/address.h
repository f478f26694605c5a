#pragma once

#include "card/encoding.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace card {

// The card's registers sit at four consecutive addresses from its base.
struct PortMap {
    std::int16_t portA;
    std::int16_t portB;
    std::int16_t portC;
    std::int16_t control;

    constexpr std::int16_t operator[](Port port) const {
        return port == Port::A ? portA : port == Port::B ? portB : portC;
    }
};

inline constexpr std::int16_t kFirstBase = 0x300;
inline constexpr std::int16_t kLastBase = 0x31F;
// Every register of every base the parser accepts: 0x300 .. 0x31F + 3.
inline constexpr std::int16_t kWindowFirst = kFirstBase;
inline constexpr std::int16_t kWindowLast = kLastBase + 3;

constexpr PortMap portMap(std::int16_t base) {
    return {base, static_cast<std::int16_t>(base + 1), static_cast<std::int16_t>(base + 2),
            static_cast<std::int16_t>(base + 3)};
}

constexpr bool inCardWindow(std::int16_t port) {
    return port >= kWindowFirst && port <= kWindowLast;
}

// What either window tells on a failed parse; a carriage return alone ends the line.
inline constexpr const char* kRangeMessage = "Port out of range !@#$%\rRange: 300 - 31F";

// The address parser both windows share. Only the first three characters count;
// accepted are "3", then "0" or "1", then one hexadecimal digit in either case.
// Returns the base address, or nothing when the text is out of range.
std::optional<std::int16_t> parseBaseAddress(std::u16string_view typed);

} // namespace card
