#include "driver/readable.h"

namespace driver {

std::string readableText(std::string_view raw, std::size_t limit) {
    std::string shown;
    for (const char c : raw.substr(0, limit)) {
        shown += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return raw.size() > limit ? shown + "..." : shown;
}

} // namespace driver
