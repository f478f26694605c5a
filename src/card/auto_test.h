#pragma once

#include <cstdint>
#include <string>

namespace card {

// The counter of the Auto Test: a triangle 1, 2, ..., 255, 254, ..., 0, 1, ...
// direction is '+' counting up, '-' counting down; anything else leaves it where it is.
struct Counter {
    std::int16_t step = 0;
    char direction = 0;
};

// Turns at 255 and at 0, then takes one step.
Counter advanceCounter(Counter counter);

// "Stop (" step " of 255)" counting up, " of 0)" counting down.
std::string counterCaption(const Counter& counter);

inline constexpr const char* kAutoTestCaption = "Auto Test";
inline constexpr const char* kPatternCaption = "Stop";

} // namespace card
