#pragma once

#include <string>

namespace timestamp {

// The time now as ISO 8601 with the local zone, as the check's record and the monitor's
// dump carry it: 2026-12-22T05:54:10+01:00.
std::string isoNow();

} // namespace timestamp
