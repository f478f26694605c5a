#pragma once

#include <cstdint>
#include <string>

namespace card {

// Which way the Auto Test goes next: '+' counting up or showing the first pattern, '-'
// counting down or showing the second; None (an empty text) before the first start.
enum class Direction : char { None = 0, Plus = '+', Minus = '-' };

// The counter of the Auto Test: a triangle 1, 2, ..., 255, 254, ..., 0, 1, ...
// With no direction it stays where it is.
struct Counter {
    std::int16_t step = 0;
    Direction direction = Direction::None;
};

// Turns at 255 and at 0, then takes one step.
Counter advanceCounter(Counter counter);

// "Stop (" step " of 255)" counting up, " of 0)" counting down.
std::string counterCaption(const Counter& counter);

inline constexpr const char* kAutoTestCaption = "Auto Test";
inline constexpr const char* kPatternCaption = "Stop";

} // namespace card
