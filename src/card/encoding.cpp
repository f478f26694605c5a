/*
 * Turns LED fill flags into port bytes, counter steps and patterns into fill flags, and direction
 * bits into a control word. A lit LED is flag 0 but bit 1, hence the inversions here.
 */
#include "card/encoding.h"

namespace card {

std::int16_t portByte(const PortLeds& leds) {
    int sum = 0;
    for (int bit = 0; bit < kBitsPerPort; ++bit) {
        // Dark LEDs add their weight: with only bit 0 lit the sum is 254, and the byte is 255 -
        // 254 = 1.
        sum += leds[static_cast<std::size_t>(bit)] << bit;
    }
    return static_cast<std::int16_t>(255 - sum);
}

PortLeds counterLeds(std::int16_t step) {
    PortLeds leds{};
    int s = step;
    for (auto& flag : leds) {
        // For -3 the remainder is -1, so lit, and s becomes (-3 - 1) / 2 = -2.
        const int remainder = s % 2; // takes the sign of s, as the counter rule says
        s = (s - (s & 1)) / 2;       // floor(s / 2), also for negative s
        flag = remainder == 0 ? kDark : kLit;
    }
    return leds;
}

PortLeds patternLeds(Phase phase) {
    PortLeds leds{};
    for (int bit = 0; bit < kBitsPerPort; ++bit) {
        const bool evenBit = bit % 2 == 0;
        const bool lit = phase == Phase::Plus ? evenBit : !evenBit;
        leds[static_cast<std::size_t>(bit)] = lit ? kLit : kDark;
    }
    return leds;
}

PortLeds complement(const PortLeds& leds) {
    PortLeds result{};
    for (std::size_t i = 0; i < leds.size(); ++i) {
        result[i] = leds[i] == kLit ? kDark : kLit;
    }
    return result;
}

std::string inputDisplayText(std::int16_t value) {
    if (!isByte(value)) {
        return kReadFailedText;
    }
    return std::to_string(255 - value);
}

std::int16_t controlWord(const ControlWordBits& b) {
    // Fields are multiplied, not masked, so each must be 0 or 1.
    return static_cast<std::int16_t>(b.PcLowerIn * 1 + b.PbIn * 2 + b.GroupBMode * 4 +
                                     b.PcUpperIn * 8 + b.PaIn * 16 + b.GroupAMode0 * 32 +
                                     b.GroupAMode1 * 64 + b.ModeSetFlag * 128);
}

} // namespace card
