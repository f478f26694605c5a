#include "monitor/recording.h"

#include <cstdio>

namespace monitor {

void Recording::begin(Clock::time_point start, std::uint32_t levels, std::uint32_t inputs) {
    const std::lock_guard<std::mutex> hold(mutex_);
    start_ = start;
    data_ = {};
    data_.initial = data_.current = levels;
    data_.inputs = inputs;
    taken_ = 0;
}

std::int64_t Recording::usSince(Clock::time_point at) const {
    return std::chrono::duration_cast<std::chrono::microseconds>(at - start_).count();
}

void Recording::sample(Clock::time_point at, std::uint32_t levels, std::uint32_t mask) {
    const std::lock_guard<std::mutex> hold(mutex_);
    const std::int64_t us = usSince(at);
    const std::uint32_t changed = (levels ^ data_.current) & mask;
    for (int line = 0; line < kLines; ++line) {
        if (changed & (1u << line)) {
            data_.edges.push_back({us, line, bool(levels & (1u << line))});
            ++data_.edgeCounts[std::size_t(line)];
        }
    }
    data_.current = (data_.current & ~mask) | (levels & mask);
    data_.lastSampleUs = us;
    ++data_.samples;
}

void Recording::overrun(std::uint64_t missed) {
    const std::lock_guard<std::mutex> hold(mutex_);
    data_.overruns += missed;
}

Recording::Snapshot Recording::snapshot() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return data_;
}

Recording::Snapshot Recording::counts() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    Snapshot copy;
    copy.initial = data_.initial;
    copy.inputs = data_.inputs;
    copy.current = data_.current;
    copy.lastSampleUs = data_.lastSampleUs;
    copy.samples = data_.samples;
    copy.overruns = data_.overruns;
    copy.edgeCounts = data_.edgeCounts;
    return copy;
}

void Recording::clear() {
    const std::lock_guard<std::mutex> hold(mutex_);
    start_ = {};
    data_ = {};
    taken_ = 0;
}

bool Recording::started() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return start_ != Clock::time_point{};
}

std::vector<Edge> Recording::takeNew() {
    const std::lock_guard<std::mutex> hold(mutex_);
    std::vector<Edge> fresh(data_.edges.begin() + long(taken_), data_.edges.end());
    taken_ = data_.edges.size();
    return fresh;
}

std::uint64_t Recording::overruns() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return data_.overruns;
}

namespace {

// The VCD identifier of a line: one printable character from '!'.
char idOf(int line) {
    return char('!' + line);
}

} // namespace

std::string vcd(const Recording::Snapshot& r, const std::string& date, const std::string& version) {
    std::string out = "$date " + date + " $end\n$version " + version +
                      " $end\n$timescale 1us $end\n$scope module card $end\n";
    for (int line = 0; line < kLines; ++line) {
        out += std::string("$var wire 1 ") + idOf(line) + " " + lineName(line) + " $end\n";
    }
    out += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    for (int line = 0; line < kLines; ++line) {
        out += std::string(1, (r.initial >> line) & 1 ? '1' : '0') + idOf(line) + "\n";
    }
    out += "$end\n";
    std::int64_t at = 0;
    for (const Edge& e : r.edges) {
        if (e.us != at) {
            out += '#';
            out += std::to_string(e.us);
            out += '\n';
            at = e.us;
        }
        out += std::string(1, e.level ? '1' : '0') + idOf(e.line) + "\n";
    }
    if (r.lastSampleUs > at) {
        out += '#'; // the recording's end
        out += std::to_string(r.lastSampleUs);
        out += '\n';
    }
    return out;
}

std::string csv(const Recording::Snapshot& r) {
    std::string out = "time_s,line,level\n";
    for (const Edge& e : r.edges) {
        char time[32];
        std::snprintf(time, sizeof time, "%.6f", double(e.us) / 1e6);
        out += std::string(time) + "," + lineName(e.line) + "," + (e.level ? "1" : "0") + "\n";
    }
    return out;
}

std::string edgeLine(const Edge& e) {
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", double(e.us) / 1e6);
    return std::string(time) + " " + lineName(e.line) + (e.level ? " rising" : " falling");
}

} // namespace monitor
