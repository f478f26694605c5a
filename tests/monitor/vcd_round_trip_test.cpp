// The VCD as sigrok reads it: each case is told to the VCD writer and to a recording, the
// dump is read back by sigrok-cli (one row a microsecond), and every line's level at every
// microsecond is compared with the recording's, a gap reading as sigrok reads x (low).
#include "monitor/recording.h"
#include "monitor/writers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using monitor::GapCause;

struct Case {
    const char* name;
    std::uint32_t sampled;
    int periodUs;
    std::function<void(monitor::Sink&)> tell;
};

// What sigrok-cli makes of a dump: its channels' names and one row of levels a microsecond.
struct Read {
    std::vector<std::string> channels;
    std::vector<std::string> rows;
};

Read readBack(const std::filesystem::path& vcd) {
    Read read;
    const std::string command =
        std::string(KORVIX_SIGROK_CLI) + " -I vcd -i '" + vcd.string() + "' -O csv 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return read;
    }
    std::string text;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        text.append(buffer, n);
    }
    pclose(pipe);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("; Channels", 0) == 0) {
            std::istringstream names(line.substr(line.find(':') + 1));
            std::string name;
            while (std::getline(names, name, ',')) {
                read.channels.push_back(name.substr(name.find_first_not_of(' ')));
            }
        } else if (!line.empty() && (line[0] == '0' || line[0] == '1')) {
            std::string row;
            for (const char c : line) {
                if (c != ',') {
                    row += c;
                }
            }
            read.rows.push_back(row);
        }
    }
    return read;
}

class VcdRoundTrip : public testing::TestWithParam<Case> {};

TEST_P(VcdRoundTrip, SigrokReadsEveryLinesLevelsAsRecorded) {
    if (std::string(KORVIX_SIGROK_CLI).empty()) {
        GTEST_SKIP() << "sigrok-cli is not installed";
    }
    const Case& c = GetParam();
    monitor::Recording recording;
    monitor::VcdWriter vcd("today", "korvix-card-tester test", c.sampled);
    monitor::Fanout both;
    both.add(recording);
    both.add(vcd);
    c.tell(both);
    vcd.finish(recording.endUs() + c.periodUs);
    const auto path = std::filesystem::temp_directory_path() /
                      (std::string("korvix-round-trip-") + c.name + ".vcd");
    std::ofstream(path) << vcd.take();
    const Read read = readBack(path);
    std::filesystem::remove(path);

    std::vector<int> lines;
    for (int line = 0; line < monitor::kLines; ++line) {
        if ((c.sampled >> line) & 1) {
            lines.push_back(line);
        }
    }
    ASSERT_EQ(read.channels.size(), lines.size()) << "only the sampled lines are declared";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(read.channels[i], monitor::lineName(lines[i]));
    }
    // From the beginning to the last sample's period: the last sample's changes included.
    const std::int64_t first = recording.beginUs();
    const std::int64_t end = recording.endUs() + c.periodUs;
    ASSERT_EQ(std::int64_t(read.rows.size()), end - first);
    std::size_t compared = 0;
    for (std::int64_t t = first; t < end; ++t) {
        const std::string& row = read.rows[std::size_t(t - first)];
        ASSERT_EQ(row.size(), lines.size());
        const bool inGap =
            recording.gapAt(t) || (recording.gapAt(t + 1) && recording.gapAt(t + 1)->fromUs == t);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const char expected = inGap ? '0' : recording.levelAt(lines[i], t) ? '1' : '0';
            ASSERT_EQ(row[i], expected) << monitor::lineName(lines[i]) << " at " << t << " us";
            ++compared;
        }
    }
    EXPECT_GT(compared, 0u);
}

// Every line of every port changes, each at its own times.
void allPorts(monitor::Sink& s) {
    s.begin(0, card::kAllLines, 0x5A5A5A);
    s.stretch(0, 100);
    std::uint32_t levels = 0x5A5A5A;
    for (int step = 1; step <= 40; ++step) {
        const std::uint32_t changed = (0x010203u * std::uint32_t(step)) & card::kAllLines;
        levels ^= changed;
        s.change(step * 100, levels, changed);
    }
    s.reached(4200);
}

void portBOnly(monitor::Sink& s) {
    s.begin(0, 0x00FF00, 0x00F000);
    s.stretch(0, 1000);
    s.change(3000, 0x00F100, 0x000100);
    s.change(5000, 0x000100, 0x00F000);
    s.change(9000, 0x00FF00, 0x00FE00);
    s.reached(12'000);
}

// The last sample has the last changes: the dump must go on past it.
void edgeInTheLastSample(monitor::Sink& s) {
    s.begin(0, 0xFF, 0xFF);
    s.stretch(0, 1000);
    s.change(2000, 0xFE, 0x01);
    s.change(5000, 0xFC, 0x02);
    s.reached(5000);
}

void aGap(monitor::Sink& s) {
    s.begin(0, 0xFF, 0xFF);
    s.stretch(0, 100);
    s.change(500, 0xFE, 0x01);
    s.gap(1200, 2600, GapCause::Overrun, 0xF3); // found A0 high, A2 and A3 low at its end
    s.change(3000, 0xF2, 0x01);
    s.reached(3500);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VcdRoundTrip,
    testing::Values(Case{"all_ports", card::kAllLines, 100, allPorts},
                    Case{"port_B_only", 0x00FF00, 1000, portBOnly},
                    Case{"edge_in_the_last_sample", 0xFF, 1000, edgeInTheLastSample},
                    Case{"a_gap", 0xFF, 100, aGap}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
