/*
 * Builds loopback plugs from cable names and finds the line at the other end of a wire. parse
 * looks each name up in kCables and leaves the check for shared lines to of. Because of refuses
 * such lines, partner can stop at the first cable that holds the one asked for.
 */
#include "card/plug.h"

#include "card/lines.h"

#include <algorithm>

namespace card {
namespace {

// The result is a view into the caller's text and is valid only as long as that text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string knownNames() {
    std::string known;
    for (const Cable& cable : kCables) {
        known += (known.empty() ? "" : ", ") + std::string(cable.name);
    }
    return known;
}

} // namespace

OrRefused<Plug> Plug::of(const std::vector<Cable>& cables) {
    // The cable holding each line. An empty view marks a free line, so cables need a name, and
    // their lines must lie in 0..23.
    std::array<std::string_view, kLines> usedBy{};
    Plug plug;
    for (const Cable& cable : cables) {
        for (int i = 0; i < cable.count; ++i) {
            for (const int line : {cable.first + i, cable.second + i}) {
                std::string_view& owner = usedBy[std::size_t(line)];
                if (!owner.empty()) {
                    return Refusal::because("line " + lineName(line) + " is in two cables, " +
                                            std::string(owner) + " and " + std::string(cable.name));
                }
                owner = cable.name;
            }
        }
        plug.cables_.push_back(cable);
    }
    return plug;
}

OrRefused<Plug> Plug::parse(std::string_view list) {
    std::vector<Cable> cables;
    while (true) {
        // With no comma, substr takes all that is left. An empty list or a trailing comma gives an
        // empty name, refused as unknown.
        const auto comma = list.find(',');
        const std::string_view name = trimmed(list.substr(0, comma));
        const auto found = std::find_if(kCables.begin(), kCables.end(),
                                        [name](const Cable& c) { return c.name == name; });
        if (found == kCables.end()) {
            return Refusal::because("unknown cable '" + std::string(name) +
                                    "' (known: " + knownNames() + ")");
        }
        cables.push_back(*found);
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return of(cables);
}

int Plug::partner(int line) const {
    for (const Cable& cable : cables_) {
        if (line >= cable.first && line < cable.first + cable.count) {
            return cable.second + (line - cable.first);
        }
        if (line >= cable.second && line < cable.second + cable.count) {
            return cable.first + (line - cable.second);
        }
    }
    return -1;
}

std::vector<std::string> Plug::names() const {
    std::vector<std::string> names;
    for (const Cable& cable : cables_) {
        names.emplace_back(cable.name);
    }
    return names;
}

std::string Plug::text() const {
    std::string text;
    for (const Cable& cable : cables_) {
        text += (text.empty() ? "" : ",") + std::string(cable.name);
    }
    return text;
}

} // namespace card
