// A run filed in a folder: its PDF and JSON under the serial, the time and the verdict,
// and never over anything already there under that name.
#include "check_report/filing.h"
#include "files/output.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Files a ready-made passing record through `check_report::fileInFolder` and checks the names,
// contents and number of files that result. The fixture gives each test an empty temporary folder,
// and the `Earlier` cases put one entry there under the name the run is due before filing, which
// must push the run to another name. The `FileName` test calls `check::fileName` directly, without
// touching the disk. The expected names all derive from this record's fixed serial and start time,
// so changing either here changes the strings compared below and the path that `TearDown` opens
// up.
check::CheckRecord passed() {
    check::CheckRecord record;
    record.serial = "K-0042";
    record.started = "2026-12-22T11:00:33+01:00";
    record.result = check::notTested(*card::Plug::parse(card::kDefaultPlug), {});
    record.result.verdict = check::Verdict::Pass;
    for (auto& pin : record.result.pins) {
        pin.outcome = check::Outcome::Pass;
    }
    return record;
}

// A file that cannot be opened reads as an empty string, so a missing or unreadable file shows up
// as a failed comparison in the caller and not as an exception.
std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// What a folder may hold already under the name a run would be filed as.
struct Earlier {
    const char* name;
    const char* entry; // "X.pdf": X is the name the run is due
    std::function<void(const fs::path&)> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const Earlier& e, std::ostream* os) {
    *os << e.name;
}

// Serves both `TEST_F` and `TEST_P`. `GetParam()` is valid only in the `TEST_P` body, so `SetUp`
// and `TearDown` must not use it.
class Filing : public ::testing::TestWithParam<Earlier> {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder; the
        // next line clears what an earlier process with the same id may have left.
        folder_ = fs::temp_directory_path() / ("korvix-filing-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directory(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        // Undoes the case that takes every permission away. Where a test made no such file the
        // call fails, and the error code takes that failure in place of an exception.
        fs::permissions(folder_ / "K-0042_2026-12-22_110033_pass.json", fs::perms::owner_all,
                        ignored);
        fs::remove_all(folder_);
    }
    fs::path folder_;
};

TEST_F(Filing, FilesTheReportAndTheJsonUnderTheRecordsName) {
    const card::OrRefused<std::string> name =
        check_report::fileInFolder(folder_.string(), passed());
    ASSERT_TRUE(name) << name.refusal().reason();
    // The start 2026-12-22T11:00:33+01:00 gives 2026-12-22_110033: local time as written, colons
    // dropped, the offset neither applied nor shown.
    EXPECT_EQ(*name, "K-0042_2026-12-22_110033_pass");
    EXPECT_EQ(contents(folder_ / (*name + ".pdf")).substr(0, 5), "%PDF-");
    EXPECT_NE(contents(folder_ / (*name + ".json")).find("\"verdict\": \"pass\""),
              std::string::npos);
    // Exactly the PDF and the JSON: a temporary file left behind would make it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_P(Filing, NeverOverAnythingOfThatName) {
    const Earlier& earlier = GetParam();
    const fs::path there = folder_ / earlier.entry;
    earlier.make(there);
    // `symlink_status` looks at the entry itself, so the link to nothing counts as a link and not
    // as a missing file.
    const auto before = fs::symlink_status(there).type();
    const card::OrRefused<std::string> name =
        check_report::fileInFolder(folder_.string(), passed());
    ASSERT_TRUE(name) << name.refusal().reason();
    // One taken name moves the pair: with only the .json there, the free .pdf name is passed over
    // too and both files get "-2".
    EXPECT_EQ(*name, "K-0042_2026-12-22_110033_pass-2");
    EXPECT_TRUE(fs::exists(folder_ / (*name + ".pdf")));
    EXPECT_TRUE(fs::exists(folder_ / (*name + ".json")));
    EXPECT_EQ(fs::symlink_status(there).type(), before) << "the earlier entry kept as it was";
    if (before == fs::file_type::regular) {
        // The JSON without permissions has to be made readable before its text can be compared.
        // Links and folders have no text to compare, so their type alone is checked.
        fs::permissions(there, fs::perms::owner_all);
        EXPECT_EQ(contents(there), "an earlier run");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, Filing,
    ::testing::Values(Earlier{"a report", "K-0042_2026-12-22_110033_pass.pdf",
                              [](const fs::path& p) { std::ofstream(p) << "an earlier run"; }},
                      Earlier{"a JSON alone", "K-0042_2026-12-22_110033_pass.json",
                              [](const fs::path& p) { std::ofstream(p) << "an earlier run"; }},
                      Earlier{"a JSON no one may read", "K-0042_2026-12-22_110033_pass.json",
                              [](const fs::path& p) {
                                  std::ofstream(p) << "an earlier run";
                                  fs::permissions(p, fs::perms::none);
                              }},
                      Earlier{"a link to nothing", "K-0042_2026-12-22_110033_pass.pdf",
                              [](const fs::path& p) {
                                  // The target is never created. `fs::exists` follows the link and
                                  // answers false, so a name check built on it alone would take
                                  // this name for free.
                                  fs::create_symlink(p.parent_path() / "gone", p);
                              }},
                      Earlier{"a folder", "K-0042_2026-12-22_110033_pass.json",
                              [](const fs::path& p) { fs::create_directory(p); }}),
    [](const ::testing::TestParamInfo<Earlier>& info) {
        // GoogleTest takes only letters, digits and underscores in a parameter's name, so "a link
        // to nothing" becomes "a_link_to_nothing".
        std::string name = info.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// The name a run is filed under, for the serials a scanner or a technician gives.
TEST(FileName, IsTheSerialTheTimeAndTheVerdict) {
    // Replacement goes byte by byte: the two bytes of the accented letter give two underscores,
    // "t" stays, and the stray 0xFF gives a third. A leading dot is replaced too, and 300
    // characters are cut to 64.
    for (const auto& [serial, start] : std::vector<std::pair<std::string, std::string>>{
             {"K-0042", "K-0042"},
             {"SN 7/a", "SN_7_a"},
             {"", "no-serial"},
             {".hidden", "_hidden"},
             {"\xc3\xa9t\xff", "__t_"},
             {std::string(300, 'K'), std::string(64, 'K')}}) {
        check::CheckRecord record = passed();
        record.serial = serial;
        EXPECT_EQ(check::fileName(record), start + "_2026-12-22_110033_pass") << serial;
    }
}

// A serial as long as a barcode may carry still files its run.
TEST_F(Filing, ALongSerialStillFiles) {
    check::CheckRecord record = passed();
    // Uncut, 300 characters would pass the 255 bytes that common file systems allow in a name. Cut
    // to 64, the name with its time, verdict and ".json" comes to 92.
    record.serial = std::string(300, '7');
    const card::OrRefused<std::string> name = check_report::fileInFolder(folder_.string(), record);
    ASSERT_TRUE(name) << name.refusal().reason();
    EXPECT_TRUE(fs::exists(folder_ / (*name + ".json")));
}

TEST_F(Filing, AFolderThatCannotTakeAFileIsRefused) {
    // The result is a refusal, true when the folder is refused, so false here means that the
    // folder takes files.
    EXPECT_FALSE(check_report::folderTakesFiles(folder_.string()));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 0)
        << "the probe leaves nothing behind";
    const card::Refusal refused = check_report::folderTakesFiles((folder_ / "missing").string());
    ASSERT_TRUE(refused);
    EXPECT_NE(refused.reason().find("No such file or directory"), std::string::npos)
        << refused.reason();
}

} // namespace
