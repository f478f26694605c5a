/*
 * Turns a comma list of cable names into pairs of joined lines and tells which line is wired to
 * which. Lines count from 0, eight to a port, and the constants below are where ports A, B and C
 * begin. parseWiring looks each name up with cableNamed and refuses a line used twice, so a line
 * in its result has at most one partner and Wiring::partner can stop at the first match.
 */
#include "check/wiring.h"

#include <array>

namespace check {
namespace {

constexpr int kA = 0;
constexpr int kB = 8;
constexpr int kC = 16;

std::optional<Cable> cableNamed(std::string_view name) {
    const auto lines = [&](int first, int second, int count) {
        Cable cable{std::string(name), {}, {}};
        for (int i = 0; i < count; ++i) {
            cable.first.push_back(first + i);
            cable.second.push_back(second + i);
        }
        return cable;
    };
    if (name == "A-B") {
        return lines(kA, kB, 8);
    }
    if (name == "A-C") {
        return lines(kA, kC, 8);
    }
    if (name == "B-C") {
        return lines(kB, kC, 8);
    }
    if (name == "CL-CH") {
        // Joins 16 to 20, 17 to 21, 18 to 22 and 19 to 23, all within port C.
        return lines(kC, kC + 4, 4);
    }
    return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

// Expects a pin from 0 to 23: the comparisons have no lower or upper end.
Group groupOf(int pin) {
    if (pin < kB) {
        return Group::A;
    }
    if (pin < kC) {
        return Group::B;
    }
    return pin < kC + 4 ? Group::CLow : Group::CHigh;
}

int Wiring::partner(int pin) const {
    for (const Cable& cable : cables) {
        for (std::size_t i = 0; i < cable.first.size(); ++i) {
            // A wire is looked up from either end: with A-B, pin 3 gives 11 and pin 11 gives 3.
            if (cable.first[i] == pin) {
                return cable.second[i];
            }
            if (cable.second[i] == pin) {
                return cable.first[i];
            }
        }
    }
    return -1;
}

std::vector<std::string> Wiring::names() const {
    std::vector<std::string> names;
    for (const Cable& cable : cables) {
        names.push_back(cable.name);
    }
    return names;
}

WiringParse parseWiring(std::string_view list) {
    Wiring wiring;
    // For each pin, the name of the cable that has taken it; empty while the pin is free.
    std::array<std::string, kPins> usedBy{};
    while (true) {
        const auto comma = list.find(',');
        // Without a comma, substr takes the rest of the list. An empty list or a trailing comma
        // gives an empty name, which is refused as unknown.
        const std::string_view name = trimmed(list.substr(0, comma));
        const std::optional<Cable> cable = cableNamed(name);
        if (!cable) {
            std::string known;
            for (const char* n : kCableNames) {
                known += known.empty() ? n : std::string(", ") + n;
            }
            return {std::nullopt,
                    "unknown cable '" + std::string(name) + "' (known: " + known + ")"};
        }
        for (const auto* side : {&cable->first, &cable->second}) {
            for (const int pin : *side) {
                std::string& owner = usedBy[std::size_t(pin)];
                // Naming the same cable twice is refused here too.
                if (!owner.empty()) {
                    return {std::nullopt, "line " + lineName(pin) + " is in two cables, " + owner +
                                              " and " + cable->name};
                }
                owner = cable->name;
            }
        }
        wiring.cables.push_back(*cable);
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return {wiring, {}};
}

} // namespace check
