#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace card {

// A value in upper-case hexadecimal with at least digits digits: "300", "9B".
// Header-only, so our driver library can use it without linking the program's code.
inline std::string hexText(unsigned value, int digits = 1) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// An I/O address as messages give it: "0x300". A negative 16-bit value is shown as the
// unsigned address it would be on the bus.
inline std::string hexAddress(std::int32_t port) {
    return "0x" + hexText(static_cast<unsigned>(port) & 0xFFFFu, 3);
}

} // namespace card
