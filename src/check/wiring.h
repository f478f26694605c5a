#pragma once

#include "card/lines.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// The card's lines, called pins here: the check tests them pin by pin.
inline constexpr int kPins = card::kLines;
using card::lineName;

// What the 8255's mode 0 control word gives a direction of its own: port A, port B, and
// port C's lower and upper halves.
enum class Group { A, B, CLow, CHigh };
Group groupOf(int pin);

// One cable of the loopback plug: it joins first[i] to second[i].
struct Cable {
    std::string name;
    std::vector<int> first;
    std::vector<int> second;
};

struct Wiring {
    std::vector<Cable> cables;
    // The pin at the other end of pin's wire, or -1 for a line in no cable.
    int partner(int pin) const;
    std::vector<std::string> names() const;
};

// The plug most cards are tested with: 24 lines, all in use.
inline constexpr const char* kDefaultWiring = "A-B,CL-CH";
// Every cable the plug can have.
inline constexpr const char* kCableNames[] = {"A-B", "A-C", "B-C", "CL-CH"};

// Reads a comma list of cable names. A name not known, or a line in two cables, is an
// error, said in words.
struct WiringParse {
    std::optional<Wiring> wiring;
    std::string error;
};
WiringParse parseWiring(std::string_view list);

} // namespace check
