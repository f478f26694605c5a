/*
 * Advances the Auto Test's counter, passed and returned by value, and words its progress as a
 * button caption.
 */
#include "card/auto_test.h"

namespace card {

Counter advanceCounter(Counter c) {
    if (c.step == 255) {
        c.direction = Direction::Minus;
    }
    // Turning comes before stepping, so 255 goes to 254 and 0 goes to 1.
    if (c.step == 0) {
        c.direction = Direction::Plus;
    }
    if (c.direction == Direction::Plus) {
        c.step = static_cast<std::int16_t>(c.step + 1);
    } else if (c.direction == Direction::Minus) {
        c.step = static_cast<std::int16_t>(c.step - 1);
    }
    return c;
}

std::string counterCaption(const Counter& c) {
    return "Stop (" + std::to_string(c.step) +
           (c.direction == Direction::Minus ? " of 0)" : " of 255)");
}

} // namespace card
