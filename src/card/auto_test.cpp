#include "card/auto_test.h"

namespace card {

Counter advanceCounter(Counter c) {
    if (c.step == 255) {
        c.direction = '-';
    }
    if (c.step == 0) {
        c.direction = '+';
    }
    if (c.direction == '+') {
        c.step = static_cast<std::int16_t>(c.step + 1);
    } else if (c.direction == '-') {
        c.step = static_cast<std::int16_t>(c.step - 1);
    }
    return c;
}

std::string counterCaption(const Counter& c) {
    return "Stop (" + std::to_string(c.step) + (c.direction == '-' ? " of 0)" : " of 255)");
}

} // namespace card
