#pragma once

#include "card/encoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace card {

// The card's 24 lines in one numbering, for the check, the monitor, the simulated card and
// the command line: A0..A7 are 0..7, B0..B7 8..15, C0..C7 16..23. A set of lines is a
// 24-line word, line n in bit n, so the three ports' bytes sit side by side in it.
// Header-only, as hex_text.h.
inline constexpr int kLines = kPortCount * kBitsPerPort;
inline constexpr std::uint32_t kAllLines = 0xFFFFFF;

constexpr Port portOfLine(int line) {
    return kPorts[static_cast<std::size_t>(line / kBitsPerPort)];
}
constexpr int bitOfLine(int line) {
    return line % kBitsPerPort;
}
constexpr int lineOf(Port port, int bit) {
    return static_cast<int>(port) * kBitsPerPort + bit;
}
constexpr std::uint32_t lineBit(int line) {
    return 1u << line;
}
// The lines of one port, as a 24-line word.
constexpr std::uint32_t portLines(Port port) {
    return 0xFFu << (kBitsPerPort * static_cast<int>(port));
}
// A port's byte placed among the 24 lines, and back.
constexpr std::uint32_t toLines(Port port, std::uint8_t byte) {
    return std::uint32_t(byte) << (kBitsPerPort * static_cast<int>(port));
}
constexpr std::uint8_t portByteOf(std::uint32_t lines, Port port) {
    return static_cast<std::uint8_t>(lines >> (kBitsPerPort * static_cast<int>(port)));
}
// The three ports' bytes as one 24-line word.
constexpr std::uint32_t packPorts(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    return toLines(Port::A, a) | toLines(Port::B, b) | toLines(Port::C, c);
}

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

// What the 8255's mode 0 control word gives a direction of its own: port A, port B, and
// port C's lower and upper halves.
enum class Group { A, B, CLow, CHigh };
inline constexpr int kGroups = 4;
inline constexpr Group kAllGroups[kGroups] = {Group::A, Group::B, Group::CLow, Group::CHigh};

constexpr Group groupOf(int line) {
    return line < 8 ? Group::A : line < 16 ? Group::B : line < 20 ? Group::CLow : Group::CHigh;
}
// The lines of a group, as a 24-line word.
constexpr std::uint32_t groupLines(Group group) {
    switch (group) {
    case Group::A:
        return portLines(Port::A);
    case Group::B:
        return portLines(Port::B);
    case Group::CLow:
        return 0x0Fu << 16;
    case Group::CHigh:
        break;
    }
    return 0xF0u << 16;
}
// "A", "B", "C-low", "C-high", as messages name them.
constexpr const char* groupName(Group group) {
    switch (group) {
    case Group::A:
        return "A";
    case Group::B:
        return "B";
    case Group::CLow:
        return "C-low";
    case Group::CHigh:
        break;
    }
    return "C-high";
}

// The mode 0 control word that makes the groups in outputs (a bit per group, 1 << Group)
// outputs and every other group an input.
constexpr std::int16_t modeControl(unsigned outputs) {
    const auto out = [outputs](Group g) { return (outputs >> static_cast<int>(g)) & 1u; };
    return static_cast<std::int16_t>(0x80 | (out(Group::A) ? 0 : 0x10) |
                                     (out(Group::CHigh) ? 0 : 0x08) | (out(Group::B) ? 0 : 0x02) |
                                     (out(Group::CLow) ? 0 : 0x01));
}
constexpr unsigned groupBit(Group group) {
    return 1u << static_cast<int>(group);
}
static_assert(modeControl(0) == kAllInputsControl);
static_assert(modeControl(groupBit(Group::A)) == kPortAOutputControl);

} // namespace card
