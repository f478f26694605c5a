// Files written whole or not at all, on a scratch folder of the test's own; the full disk
// on a small tmpfs where the test may mount one (as root), skipped elsewhere.
#include "files/output.h"
#include "files/place.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/korvix-files-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override {
        if (mounted_) {
            umount(folder_.c_str());
        }
        fs::remove_all(folder_);
    }

    std::string at(const std::string& name) const { return folder_ + "/" + name; }
    static std::string contents(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static void put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Only the files named, and no temporary file left beside them.
    std::size_t entries() const {
        return std::size_t(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    std::string folder_;
    bool mounted_ = false;
};

TEST_F(OutputTest, ReplacesAnEarlierFileWholeKeepingItsMode) {
    const std::string path = at("r.json");
    put(path, "an earlier, longer report");
    chmod(path.c_str(), 0640);
    EXPECT_FALSE(files::writeFile(path, "{}\n"));
    EXPECT_EQ(contents(path), "{}\n");
    struct stat file {};
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), 1u);
}

// An earlier file's permissions are kept, its set-user-ID, set-group-ID and sticky bits
// never: a report written over a planted set-user-ID file is no program.
TEST_F(OutputTest, NeverKeepsASetUserIdBit) {
    const std::string path = at("r.json");
    put(path, "planted");
    ASSERT_EQ(chmod(path.c_str(), 07755), 0);
    EXPECT_FALSE(files::writeFile(path, "{}\n"));
    struct stat file {};
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0755u);
}

TEST_F(OutputTest, StreamsInPiecesAndAppearsOnlyWhenCommitted) {
    const std::string path = at("m.vcd");
    put(path, "the last good recording");
    card::OrRefused<files::Output> output = files::Output::open(path);
    ASSERT_TRUE(output) << output.refusal().reason();
    EXPECT_FALSE(output->write("$timescale 1us $end\n"));
    EXPECT_FALSE(output->write("#0\n"));
    EXPECT_EQ(contents(path), "the last good recording") << "not before the commit";
    EXPECT_FALSE(output->commit());
    EXPECT_EQ(contents(path), "$timescale 1us $end\n#0\n");
    EXPECT_TRUE(output->write("more")) << "complete once committed";
    EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputTest, AnOutputDroppedUncommittedLeavesTheEarlierFile) {
    const std::string path = at("r.html");
    put(path, "good");
    {
        card::OrRefused<files::Output> output = files::Output::open(path);
        ASSERT_TRUE(output);
        EXPECT_FALSE(output->write("half a rep"));
        EXPECT_EQ(entries(), 2u) << "the temporary file, beside it";
    }
    EXPECT_EQ(contents(path), "good");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputTest, ALinkIsReplacedNotWrittenThrough) {
    const std::string victim = at("victim");
    const std::string link = at("r.json");
    put(victim, "someone else's file");
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_FALSE(files::writeFile(link, "{}\n"));
    EXPECT_EQ(contents(victim), "someone else's file");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(contents(link), "{}\n");
}

// A link to a FIFO or a device (as /dev/stdout is, to a terminal or a pipe) is no file of
// anyone's to replace: refused, and the link left as it was.
TEST_F(OutputTest, ALinkToAFifoOrADeviceIsRefusedAndKept) {
    const std::string fifo = at("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& [target, kind] : {std::pair<std::string, std::string>{fifo, "a FIFO"},
                                       {"/dev/null", "a character device"}}) {
        const std::string link = at("r.json");
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        const card::Refusal refused = files::writeFile(link, "{}\n");
        ASSERT_TRUE(refused) << target;
        EXPECT_EQ(refused.reason(), "cannot write " + link + ": it is a link to " + kind +
                                        ", not to a regular file, and is left alone");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), target);
        EXPECT_EQ(entries(), 2u) << "no temporary file left";
        fs::remove(link);
    }
    // A link to nothing is a name free to take, replaced as any link is.
    ASSERT_EQ(symlink(at("nowhere").c_str(), at("d.json").c_str()), 0);
    EXPECT_FALSE(files::writeFile(at("d.json"), "{}\n"));
    EXPECT_FALSE(fs::is_symlink(at("d.json")));
    EXPECT_FALSE(fs::exists(at("nowhere")));
}

// Kept: a record filed under a name of its own never lands on anything of that name, a
// link to nothing or a file this user cannot read included.
TEST_F(OutputTest, KeptRefusesANameTakenByAnything) {
    put(at("file.json"), "an earlier run");
    chmod(at("file.json").c_str(), 0);
    ASSERT_EQ(symlink(at("nowhere").c_str(), at("link.json").c_str()), 0);
    fs::create_directory(at("folder.json"));
    for (const char* name : {"file.json", "link.json", "folder.json"}) {
        const std::string path = at(name);
        EXPECT_TRUE(files::taken(path)) << name;
        const card::Refusal refused = files::writeFile(path, "{}\n", files::Output::Earlier::Kept);
        ASSERT_TRUE(refused) << name;
        EXPECT_EQ(refused.reason(),
                  "cannot write " + path + ": a file of that name is there already, and is kept");
    }
    chmod(at("file.json").c_str(), 0600);
    EXPECT_EQ(contents(at("file.json")), "an earlier run");
    EXPECT_TRUE(fs::is_symlink(at("link.json")));
    EXPECT_FALSE(files::taken(at("free.json")));
    EXPECT_FALSE(files::writeFile(at("free.json"), "{}\n", files::Output::Earlier::Kept));
    EXPECT_EQ(contents(at("free.json")), "{}\n");
    EXPECT_EQ(entries(), 4u);
}

// Two benches filing in one folder: the name free at the open, taken before the commit,
// keeps the other bench's file.
TEST_F(OutputTest, KeptRefusesANameTakenMeanwhile) {
    const std::string path = at("K-1_2026-12-22_110033_pass.json");
    card::OrRefused<files::Output> output = files::Output::open(path, files::Output::Earlier::Kept);
    ASSERT_TRUE(output) << output.refusal().reason();
    EXPECT_FALSE(output->write("ours"));
    put(path, "the other bench's");
    const card::Refusal refused = output->commit();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused.reason(),
              "cannot write " + path + ": a file of that name is there already, and is kept");
    EXPECT_EQ(contents(path), "the other bench's");
    EXPECT_EQ(entries(), 1u) << "no temporary file left";
}

TEST_F(OutputTest, AFifoIsRefusedWithoutWaitingForAReader) {
    const std::string fifo = at("r.json");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto began = std::chrono::steady_clock::now();
    const card::Refusal refused = files::writeFile(fifo, "{}\n");
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused.reason(),
              "cannot write " + fifo + ": it is a FIFO, not a regular file, and is left alone");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputTest, ADeviceOrAFolderIsRefused) {
    const card::Refusal full = files::writeFile("/dev/full", "{}\n");
    ASSERT_TRUE(full);
    EXPECT_EQ(full.reason(), "cannot write /dev/full: it is a character device, not a regular "
                             "file, and is left alone");
    const card::Refusal folder = files::writeFile(folder_, "{}\n");
    ASSERT_TRUE(folder);
    EXPECT_NE(folder.reason().find("a folder"), std::string::npos) << folder.reason();
}

TEST_F(OutputTest, AMissingFolderIsSaidInWords) {
    const std::string path = at("no-such-folder/r.json");
    const card::Refusal refused = files::writeFile(path, "{}\n");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused.reason(), "cannot write " + path + ": No such file or directory");
}

// A name as long as a name may be (255 bytes) still gets a temporary file beside it.
TEST_F(OutputTest, ANameOfTheLongestLength) {
    const std::string path = at(std::string(250, 'r') + ".json");
    EXPECT_FALSE(files::writeFile(path, "{}\n"));
    EXPECT_EQ(contents(path), "{}\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputTest, ANameIsKeptByteForByte) {
    const std::string path = at("r\xff.json");
    EXPECT_FALSE(files::writeFile(path, "{}\n"));
    EXPECT_EQ(contents(path), "{}\n");
    EXPECT_EQ(fs::directory_iterator(folder_)->path().filename().string(), "r\xff.json");
}

// A disk too small for the file: refused at the write or at the commit, never reported
// written, and the earlier good file stays whole with no temporary file beside it.
TEST_F(OutputTest, AFullDiskReplacesNothing) {
    if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root: " << std::strerror(errno);
    }
    mounted_ = true;
    const std::string path = at("p.pdf");
    EXPECT_FALSE(files::writeFile(path, "the good report"));
    const card::Refusal refused = files::writeFile(path, std::string(256 * 1024, 'x'));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused.reason(), "cannot write " + path + ": No space left on device");
    EXPECT_EQ(contents(path), "the good report");
    EXPECT_EQ(entries(), 1u);
}

// Whether a second name lands on an output's file, asked of the file system (a FAT stick,
// which takes R.json and r.json for one file, is in the case_folding test).
TEST_F(OutputTest, TellsANameThatLandsOnItsFile) {
    fs::create_directory(at("d"));
    fs::create_directory_symlink(at("d"), at("link"));
    card::OrRefused<files::Output> output = files::Output::open(at("d/R.json"));
    ASSERT_TRUE(output) << output.refusal().reason();
    EXPECT_TRUE(output->sameFileAs(at("link/R.json")));
    EXPECT_TRUE(output->sameFileAs(at("d/../link/R.json")));
    EXPECT_FALSE(output->sameFileAs(at("d/r.json"))) << "this file system tells case apart";
    EXPECT_FALSE(output->sameFileAs(at("d/R.json.x")));
    EXPECT_FALSE(output->sameFileAs(at("R.json")));
    EXPECT_FALSE(output->sameFileAs("-"));
    card::OrRefused<files::Output> standard = files::Output::open("-");
    ASSERT_TRUE(standard);
    EXPECT_FALSE(standard->sameFileAs(at("d/R.json")));
    EXPECT_FALSE(output->commit());
}

TEST(Place, NamesTheFileWhereItLands) {
    EXPECT_TRUE(files::samePlace("s.html", "./s.html"));
    EXPECT_TRUE(files::samePlace("/tmp/x", "/tmp/../tmp/x"));
    EXPECT_FALSE(files::samePlace("a.json", "b.json"));
    EXPECT_EQ(files::placeOf("/tmp/r\xff.json"), "/tmp/r\xff.json");
}

} // namespace
