#pragma once

#include "card/refusal.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace card {

// One cable of a loopback plug: it joins line first + i to line second + i, for i < count.
struct Cable {
    std::string_view name; // as the command line, the windows and the reports give it
    int first;
    int second;
    int count;

    bool operator==(const Cable& other) const { return name == other.name; }
};

// Every cable a plug can have: port A to port B, A to C, B to C bit for bit, and port C's
// lower half to its upper half (C0-C4 ... C3-C7).
inline constexpr std::array<Cable, 4> kCables{{
    {"A-B", 0, 8, 8},
    {"A-C", 0, 16, 8},
    {"B-C", 8, 16, 8},
    {"CL-CH", 16, 20, 4},
}};

// A loopback plug: its cables, no line in two of them. The plug with no cable is a card
// with nothing fitted.
class Plug {
public:
    Plug() = default;

    // A comma list of cable names, "A-B,CL-CH". A name not known, or a line in two cables,
    // is refused in words.
    static OrRefused<Plug> parse(std::string_view list);
    // The cables given, refused when a line is in two of them.
    static OrRefused<Plug> of(const std::vector<Cable>& cables);

    const std::vector<Cable>& cables() const { return cables_; }
    bool empty() const { return cables_.empty(); }
    // The line at the other end of line's wire, or -1 for a line in no cable.
    int partner(int line) const;
    bool wires(int line) const { return partner(line) >= 0; }
    std::vector<std::string> names() const;
    // The comma list parse reads: "A-B,CL-CH"; empty for no cable.
    std::string text() const;

    bool operator==(const Plug&) const = default;

private:
    std::vector<Cable> cables_;
};

// The plug most cards are tested with: 24 lines, all in use.
inline constexpr const char* kDefaultPlug = "A-B,CL-CH";
// The plugs the windows offer: the 24-line plug, then each cable alone.
inline constexpr std::array<const char*, 5> kOfferedPlugs{"A-B,CL-CH", "A-B", "A-C", "B-C",
                                                          "CL-CH"};

} // namespace card
