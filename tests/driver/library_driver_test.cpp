#include "driver/fallback_driver.h"
#include "driver/library_driver.h"
#include "driver/readable.h"
#include "simulated_card/simulated_card.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

namespace {

// The tests run with the stand-in library's folder on LD_LIBRARY_PATH, so the bare
// name is found the way a user's library would be.
constexpr const char* kFake = "lib8255.so";

// RTLD_NOLOAD finds a library that is already loaded and does not load it, so the lookup cannot
// hide a driver that failed to load. The dlclose gives back just the reference taken here; the
// pointer stays good as long as a driver holds the library. Callers use the result at once, so the
// library must be loaded before they ask.
template <typename Fn> Fn fakeHook(const char* name) {
    void* handle = dlopen(kFake, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << "the library should be loaded by now";
    Fn fn = handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
    if (handle) {
        dlclose(handle);
    }
    return fn;
}

TEST(LibraryDriver, LoadsAtTheFirstCallNotBefore) {
    driver::LibraryDriver driver;
    // A null handle also needs the library gone from the process, so no earlier user may still
    // hold it here.
    EXPECT_EQ(dlopen(kFake, RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(driver.Out8255(0x300, 0x1A5), 0);
    EXPECT_EQ(driver.In8255(0x300), 0xA5) << "the low byte reached the library";
    // One Out8255 and one In8255 make 2, so loading added no port call of its own.
    EXPECT_EQ(fakeHook<int (*)()>("FakeCalls")(), 2);
}

TEST(LibraryDriver, PassesTheLibrarysStatusAndFailureText) {
    driver::LibraryDriver driver(kFake);
    ASSERT_TRUE(driver.load());
    fakeHook<void (*)(std::int16_t, const char*)>("FakeFail")(-5, "port access refused");
    EXPECT_EQ(driver.Out8255(0x303, 0x80), -5);
    EXPECT_EQ(driver.lastFailure(), "port access refused");
    // The status and text live in the library, not in the driver, so they are put back for whoever
    // uses that loaded copy next.
    fakeHook<void (*)(std::int16_t, const char*)>("FakeFail")(0, "");
}

// What the library says goes to a terminal or a label as it is handed on: whatever bytes a
// third party's library returns, it can neither move the cursor, recolour, clear the
// screen nor reorder the text, nor run on without end.
struct FailureTextCase {
    const char* name;
    // Passed on through c_str, so a zero byte inside it would end the text early.
    std::string raw;
    std::string shown;
};
// GoogleTest finds this by argument type and prints the name in place of the raw bytes, which may
// be control codes or a megabyte long.
void PrintTo(const FailureTextCase& c, std::ostream* os) {
    *os << c.name;
}

class LibraryFailureText : public testing::TestWithParam<FailureTextCase> {};

TEST_P(LibraryFailureText, IsHandedOnReadableAndCutShort) {
    driver::LibraryDriver driver(kFake);
    ASSERT_TRUE(driver.load());
    const auto fail = fakeHook<void (*)(std::int16_t, const char*)>("FakeFail");
    fail(-5, GetParam().raw.c_str());
    EXPECT_EQ(driver.Out8255(0x303, 0x80), -5);
    EXPECT_EQ(driver.lastFailure(), GetParam().shown);
    // The checks above are EXPECTs, so a mismatch does not return early and skip this reset.
    fail(0, "");
}

// Replacement goes byte by byte: the three bytes of the UTF-8 override become three question
// marks. The limit counts the text without its dots, so limit + 1 characters come back as limit
// characters and "...", while exactly the limit comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Texts, LibraryFailureText,
    testing::Values(
        FailureTextCase{"plain words", "The kernel refused the card's ports 0x300-0x31F.",
                        "The kernel refused the card's ports 0x300-0x31F."},
        FailureTextCase{"none", "", ""},
        FailureTextCase{"colour and reset", "\x1b[31mFAIL\x1b[0m", "?[31mFAIL?[0m"},
        FailureTextCase{"clear screen and home", "\x1b[2J\x1b[Hok", "?[2J?[Hok"},
        FailureTextCase{"window title by OSC", "\x1b]0;PASS\x07x", "?]0;PASS?x"},
        FailureTextCase{"carriage return over the line", "FAIL\rPASS", "FAIL?PASS"},
        FailureTextCase{"line ends and tabs", "a\nb\tc", "a?b?c"},
        FailureTextCase{"backspaces", "FAIL\b\b\b\bPASS", "FAIL????PASS"},
        FailureTextCase{"eight-bit CSI",
                        "a\x9b"
                        "2Jb",
                        "a?2Jb"},
        FailureTextCase{"delete", "a\x7f", "a?"},
        FailureTextCase{"UTF-8 right-to-left override", "ab\xe2\x80\xaexe", "ab???xe"},
        FailureTextCase{"exactly at the limit", std::string(driver::kReadableFailureLimit, 'x'),
                        std::string(driver::kReadableFailureLimit, 'x')},
        FailureTextCase{"one over the limit", std::string(driver::kReadableFailureLimit + 1, 'x'),
                        std::string(driver::kReadableFailureLimit, 'x') + "..."},
        FailureTextCase{"a megabyte of escapes", std::string(1 << 20, '\x1b'),
                        std::string(driver::kReadableFailureLimit, '?') + "..."}),
    testing_support::CaseName{});

TEST(LibraryDriver, AMissingLibrarySaysWhy) {
    driver::LibraryDriver driver("libno-such-8255.so");
    // Asked before load(), so the port call itself has to try the load and report its failure as a
    // status.
    EXPECT_EQ(driver.In8255(0x300), driver::LibraryDriver::kNotLoaded);
    EXPECT_FALSE(driver.load());
    EXPECT_NE(driver.loadError().find("libno-such-8255.so"), std::string::npos);
}

TEST(LibraryDriver, ALibraryLackingAFunctionIsNotUsed) {
    driver::LibraryDriver driver("libfake_out_only.so");
    EXPECT_FALSE(driver.load());
    EXPECT_NE(driver.loadError().find("does not export In8255"), std::string::npos)
        << driver.loadError();
    // One missing function refuses the whole library, so Out8255 gives kNotLoaded as well.
    EXPECT_EQ(driver.Out8255(0x300, 1), driver::LibraryDriver::kNotLoaded);
}

// A copy of a library cut short maps past the file's end, which is a SIGBUS inside dlopen:
// it is refused in words before dlopen, and the simulated card can take over. Whole
// libraries, and files the loader refuses itself, are left to the loader.
struct Copy {
    const char* name;
    long bytes; // of the stand-in library; -1 for all of it, -2 its segments' end, -3 one less
    // Text the load error must contain; empty means the copy must load.
    const char* says;
};

// Where the last of a library's segments ends in its file: what the loader maps.
std::size_t segmentsEnd(const std::string& library) {
    ElfW(Ehdr) header{};
    std::memcpy(&header, library.data(), sizeof header);
    std::size_t end = 0;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        std::memcpy(&segment, library.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        end = std::max<std::size_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}
void PrintTo(const Copy& c, std::ostream* os) {
    *os << c.name;
}

class LibraryCopy : public testing::TestWithParam<Copy> {};

TEST_P(LibraryCopy, CutShortIsRefusedInWordsNotABusError) {
    // The stand-in library's file, where the loader finds it.
    void* handle = dlopen(kFake, RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(handle, RTLD_DI_LINKMAP, &map), 0);
    // Opened before dlclose, because the link map and its name belong to the loaded library.
    std::ifstream whole(map->l_name, std::ios::binary);
    dlclose(handle);
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    // Keeps the 4000-byte copy a real cut, at under half the file.
    ASSERT_GT(bytes.size(), 8000u);
    char folder[] = "/tmp/korvix-cut-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/lib8255.so";
    {
        // The inner block closes the stream, so every byte is in the file before the driver opens
        // it.
        std::ofstream copy(path, std::ios::binary);
        const long cut = GetParam().bytes;
        const std::size_t keep = cut == -1   ? bytes.size()
                                 : cut == -2 ? segmentsEnd(bytes)
                                 : cut == -3 ? segmentsEnd(bytes) - 1
                                             : std::size_t(cut);
        // Without bytes past the segments, the -2 case would be a whole copy and prove nothing.
        ASSERT_LT(segmentsEnd(bytes), bytes.size()) << "section headers follow the segments";
        copy << bytes.substr(0, keep);
    }
    driver::LibraryDriver driver(path);
    const bool loaded = driver.load();
    // Removed before the checks, so a failed one leaves no folder behind.
    unlink(path.c_str());
    rmdir(folder);
    if (*GetParam().says == '\0') {
        EXPECT_TRUE(loaded) << driver.loadError();
    } else {
        EXPECT_FALSE(loaded);
        EXPECT_NE(driver.loadError().find(GetParam().says), std::string::npos)
            << driver.loadError();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Copies, LibraryCopy,
    testing::Values(Copy{"whole", -1, ""},
                    Copy{"4000 bytes", 4000,
                         "is cut short: 4000 bytes, where its program headers reach byte"},
                    Copy{"the program headers cut", 100, "is cut short: 100 bytes"},
                    Copy{"less than an ELF header", 40, "is cut short: 40 bytes"},
                    Copy{"the segments whole, the section headers cut", -2, ""},
                    Copy{"the last segment one byte short", -3, "is cut short"},
                    Copy{"empty", 0, "could not be loaded"}),
    [](const testing::TestParamInfo<Copy>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            // The cast matters because isalnum is undefined for negative char values. "4000 bytes"
            // becomes "4000_bytes", as test names take letters, digits and underscores.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// A FIFO would block dlopen until someone writes to it; a folder is no library either.
TEST(LibraryDriver, OpensOnlyARegularFile) {
    char folder[] = "/tmp/korvix-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/lib8255.so";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = std::string(folder) + "/link.so";
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    // The link shows that the check looks at what a path leads to, not at the link itself.
    for (const std::string& path : {fifo, link, std::string(folder)}) {
        driver::LibraryDriver driver(path);
        EXPECT_FALSE(driver.load()) << path;
        EXPECT_NE(driver.loadError().find("is not a regular file"), std::string::npos)
            << driver.loadError();
    }
    unlink(link.c_str());
    unlink(fifo.c_str());
    rmdir(folder);
}

TEST(FallbackDriver, UsesTheSimulatedCardWhenNoLibraryLoadsAndSaysSoOnce) {
    driver::LibraryDriver library("libno-such-8255.so");
    simulated::SimulatedCard simulated;
    std::vector<std::string> reasons;
    driver::FallbackDriver driver(library, simulated,
                                  [&](const std::string& reason) { reasons.push_back(reason); });
    EXPECT_FALSE(driver.usingSimulated()) << "nothing is chosen before the first call";
    driver.Out8255(0x303, 0x80);
    driver.Out8255(0x300, 0x42);
    EXPECT_EQ(driver.In8255(0x300), 0x42);
    EXPECT_EQ(simulated.latch(0), 0x42);
    EXPECT_TRUE(driver.usingSimulated());
    // Three calls went through the driver, yet the reason was reported once.
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("libno-such-8255.so"), std::string::npos);
}

TEST(FallbackDriver, ARefusedClaimFailsEveryCallAndReachesNoLibrary) {
    driver::LibraryDriver library;
    simulated::SimulatedCard simulated;
    driver::FallbackDriver driver(library, simulated, nullptr);
    driver.setClaim([] { return card::Refusal::because("The card is in use by another tester."); });
    EXPECT_EQ(driver.Out8255(0x303, 0x80), -1);
    EXPECT_EQ(driver.In8255(0x300), -1);
    EXPECT_EQ(driver.lastFailure(), "The card is in use by another tester.");
    // The count is read from the loaded library, and 0 shows that neither refused call got through
    // to it.
    EXPECT_EQ(fakeHook<int (*)()>("FakeCalls")(), 0);
    // A refused claim is not a missing library, so it does not switch to the simulated card.
    EXPECT_FALSE(driver.usingSimulated());
}

TEST(FallbackDriver, UsesTheLibraryWhenItLoads) {
    driver::LibraryDriver library(kFake);
    simulated::SimulatedCard simulated;
    bool fellBack = false;
    driver::FallbackDriver driver(library, simulated, [&](const std::string&) { fellBack = true; });
    driver.Out8255(0x303, 0x80);
    driver.Out8255(0x300, 0x42);
    EXPECT_FALSE(fellBack);
    EXPECT_FALSE(driver.usingSimulated());
    // The same 0x42 write lands in this latch when the driver falls back, so 0 shows it went
    // elsewhere.
    EXPECT_EQ(simulated.latch(0), 0) << "the simulated card saw nothing";
}

} // namespace
