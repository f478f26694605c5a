#pragma once

#include <string>
#include <string_view>

namespace driver {

// The Win32 API speaks UTF-16; the card's rules, the drivers' texts and the command line
// speak UTF-8. Windows only.
std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide);

} // namespace driver
