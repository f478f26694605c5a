#include "timestamp/timestamp.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace timestamp {

std::string isoNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
    // The Windows C runtime's %z is the zone's name, not its offset: the offset is the
    // local time's distance from UTC, read back through mktime.
    std::tm utc{};
    gmtime_s(&utc, &now);
    utc.tm_isdst = local.tm_isdst;
    const long offset = static_cast<long>(std::difftime(now, std::mktime(&utc)));
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    char zone[8];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+',
                  std::labs(offset) / 3600, std::labs(offset) % 3600 / 60);
    return std::string(text) + zone;
#else
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    const std::string iso = text; // +0100 -> +01:00
    if (iso.size() < 5) {
        return iso;
    }
    std::string withColon = iso.substr(0, iso.size() - 2);
    withColon += ':';
    withColon += iso.substr(iso.size() - 2);
    return withColon;
#endif
}

} // namespace timestamp
