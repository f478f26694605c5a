#include "card/address.h"

#include <array>

namespace card {
namespace {

// A character position of the typed address; missing positions read as "0".
using Position = std::u16string_view;

// Decimal conversion of a one-character text: digits only, anything else fails.
std::optional<std::int16_t> decimalValue(Position text) {
    if (text.size() != 1 || text[0] < u'0' || text[0] > u'9') {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(text[0] - u'0');
}

// The twelve hexadecimal letters become the decimal text of their value.
Position expandHexLetter(Position text) {
    static constexpr std::array<Position, 6> kValues{u"10", u"11", u"12", u"13", u"14", u"15"};
    if (text.size() == 1) {
        const char16_t c = text[0];
        if (c >= u'A' && c <= u'F') {
            return kValues[static_cast<std::size_t>(c - u'A')];
        }
        if (c >= u'a' && c <= u'f') {
            return kValues[static_cast<std::size_t>(c - u'a')];
        }
    }
    return text;
}

// Integer conversion of the low position after letter expansion: "0".."15".
std::optional<std::int16_t> integerValue(Position text) {
    if (text.size() == 2 && text[0] == u'1' && text[1] >= u'0' && text[1] <= u'5') {
        return static_cast<std::int16_t>(10 + (text[1] - u'0'));
    }
    return decimalValue(text);
}

// Least significant bit first; value is 0..9 here, so floor and truncation agree.
template <std::size_t N> std::array<std::int16_t, N> splitBits(std::int16_t value) {
    std::array<std::int16_t, N> bits{};
    for (auto& bit : bits) {
        bit = static_cast<std::int16_t>(value % 2);
        value = static_cast<std::int16_t>(value / 2);
    }
    return bits;
}

} // namespace

std::optional<std::int16_t> parseBaseAddress(std::u16string_view typed) {
    const auto at = [typed](std::size_t i) {
        return i < typed.size() ? typed.substr(i, 1) : Position{};
    };
    Position h = at(0);
    Position m = at(1);
    Position l = at(2);
    if (typed.empty()) {
        h = m = l = u"0";
    } else if (typed.size() == 2) {
        l = typed.substr(1, 1);
        m = typed.substr(0, 1);
        h = u"0";
    } else if (typed.size() == 1) {
        l = typed.substr(0, 1);
        m = h = u"0";
    }

    const auto high = decimalValue(h);
    const auto middle = decimalValue(m);
    if (!high || !middle || *high != 3 || *middle > 1) {
        return std::nullopt;
    }

    // A letter in the middle position has already failed the range test, so only
    // the low position can still carry one.
    l = expandHexLetter(l);
    const auto low = integerValue(l);
    if (!low) {
        return std::nullopt;
    }

    const auto mBits = splitBits<4>(*middle);
    const auto hBits = splitBits<2>(*high);
    const int address = *low + 16 * mBits[0] + 32 * mBits[1] + 64 * mBits[2] + 128 * mBits[3] +
                        256 * hBits[0] + 512 * hBits[1];
    return static_cast<std::int16_t>(address);
}

} // namespace card
