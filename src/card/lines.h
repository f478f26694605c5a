#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace card {

// The card's 24 lines in one numbering, for the check, the monitor and the command line:
// A0..A7 are 0..7, B0..B7 8..15, C0..C7 16..23. Header-only, as hex_text.h.
inline constexpr int kLines = 24;

inline std::string lineName(int line) {
    return std::string(1, char('A' + line / 8)) + char('0' + line % 8);
}

// "A0" to "C7"; nothing for any other text.
inline std::optional<int> parseLineName(std::string_view name) {
    if (name.size() != 2 || name[0] < 'A' || name[0] > 'C' || name[1] < '0' || name[1] > '7') {
        return std::nullopt;
    }
    return (name[0] - 'A') * 8 + (name[1] - '0');
}

} // namespace card
