#pragma once

// The kernel's table of the I/O port ranges its drivers hold, /proc/ioports. To a reader
// without CAP_SYS_ADMIN it shows every range as 0000-0000: a kernel driver holding the
// card's ports cannot then be seen, which the recommended install (the port capability
// alone) always is. Header-only, for the program and our driver library alike.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace driver {

// Whether the table shows any address at all: a table of zeros tells nothing.
inline bool claimsShown(std::string_view table) {
    std::size_t at = 0;
    while (at < table.size()) {
        const std::size_t end = std::min(table.find('\n', at), table.size());
        const std::string_view line = table.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = line.find(" : ");
        if (colon != std::string_view::npos &&
            line.substr(0, colon).find_first_not_of(" 0-") != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

inline std::string ioportsTable() {
    std::ifstream file("/proc/ioports");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline constexpr const char* kClaimsUnreadable =
    "kernel claims could not be read: /proc/ioports shows no addresses to a program without "
    "CAP_SYS_ADMIN, so a kernel driver holding the card's ports would not have been seen";

} // namespace driver
