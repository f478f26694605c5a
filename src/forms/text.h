#pragma once

#include <string>
#include <string_view>

namespace forms {

// The windows' texts are UTF-16, as both toolkits keep them; the card's rules spell theirs
// in ASCII.
inline std::u16string widen(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

} // namespace forms
