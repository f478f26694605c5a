#pragma once

#include "monitor/recording.h"

#include <cstdint>
#include <vector>

namespace testing_support {

// The times of a line's edges in a recording, first to last.
inline std::vector<std::int64_t> edgeTimes(const monitor::Recording& r, int line) {
    std::vector<std::int64_t> times;
    for (auto at = r.nextEdge(line, r.beginUs() - 1); at; at = r.nextEdge(line, *at)) {
        times.push_back(*at);
    }
    return times;
}

} // namespace testing_support
