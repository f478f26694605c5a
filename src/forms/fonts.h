#pragma once

#include <array>
#include <string_view>

namespace forms {

// What a designed face is, for a toolkit to pick a like one where it is missing.
enum class FontKind { Any, Serif, SansSerif };

// The faces that stand in for a designed face a machine lacks, nearest first, and the
// letter spacing, in percent, that brings the nearest to the original's widths.
struct NearMatches {
    std::array<std::u16string_view, 3> families{};
    FontKind kind = FontKind::Any;
    double spacing = 100;
};

// None for a face the windows do not use.
NearMatches nearMatches(std::u16string_view family);

} // namespace forms
