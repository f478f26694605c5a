// The headless monitor's streamed files: what a run killed outright leaves is what was
// written up to then, in whole lines, with no flush needed.
#include "monitor/stream_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StreamFile, EachWriteReachesTheFileWholeWithoutAFlush) {
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / "stream_file_test";
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "m.vcd";
    std::filesystem::remove(path);

    monitor::StreamFile file;
    ASSERT_FALSE(file.open(path.string()));
    ASSERT_FALSE(file.begin("$enddefinitions $end\n"));
    std::string expected = "$enddefinitions $end\n";
    // Pieces around and past a stream buffer's usual 4 KiB, each of whole lines, as the
    // writers hand them over every 20 ms; the last one a single short line.
    for (const std::size_t lines : {1, 400, 700, 1}) {
        std::string piece;
        for (std::size_t i = 0; i < lines; ++i) {
            piece += "#" + std::to_string(1000 + i) + "\n1!\n";
        }
        ASSERT_FALSE(file.write(piece));
        expected += piece;
        EXPECT_EQ(contents(path), expected) << "after a piece of " << lines << " lines";
    }
    ASSERT_FALSE(file.close());
    EXPECT_EQ(contents(path), expected);
    std::filesystem::remove_all(folder);
}

} // namespace
