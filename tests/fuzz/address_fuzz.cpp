// libFuzzer target for the address parser, checked against a statement of the rule
// that shares nothing with the parser: a text is accepted exactly when its first
// three characters are "3", "0" or "1", and a hexadecimal digit, and the address is
// then 0x300 + 16 * M + L.
//
// Input bytes: a first byte with its top bit set reads the rest as UTF-16 code units
// (little endian), otherwise every byte is one character.
#include "card/address.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

std::optional<std::int16_t> oracle(const std::u16string& text) {
    if (text.size() < 3 || text[0] != u'3' || (text[1] != u'0' && text[1] != u'1') ||
        hexValue(text[2]) < 0) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(0x300 + 16 * (text[1] - u'0') + hexValue(text[2]));
}

std::u16string decode(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    if (size > 0 && (data[0] & 0x80)) {
        for (std::size_t i = 1; i + 1 < size; i += 2) {
            text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        }
    } else {
        text.assign(data, data + size);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = decode(data, size);
    const auto parsed = card::parseBaseAddress(text);
    if (parsed != oracle(text)) {
        std::abort();
    }
    // Only the first three characters count, whatever follows them.
    if (text.size() > 3 && card::parseBaseAddress(text.substr(0, 3)) != parsed) {
        std::abort();
    }
    // Every register of an accepted base lies in the card's window.
    if (parsed && (*parsed < card::kFirstBase || *parsed > card::kLastBase ||
                   !card::inCardWindow(card::portMap(*parsed).control))) {
        std::abort();
    }
    return 0;
}
