#include "driver/fallback_driver.h"
#include "driver/library_driver.h"
#include "simulated_card/simulated_card.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// The tests run with the stand-in library's folder on LD_LIBRARY_PATH, so the bare
// name is found the way a user's library would be.
constexpr const char* kFake = "lib8255.so";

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
    EXPECT_EQ(dlopen(kFake, RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(driver.Out8255(0x300, 0x1A5), 0);
    EXPECT_EQ(driver.In8255(0x300), 0xA5) << "the low byte reached the library";
    EXPECT_EQ(fakeHook<int (*)()>("FakeCalls")(), 2);
}

TEST(LibraryDriver, PassesTheLibrarysStatusAndFailureText) {
    driver::LibraryDriver driver(kFake);
    ASSERT_TRUE(driver.load());
    fakeHook<void (*)(std::int16_t, const char*)>("FakeFail")(-5, "port access refused");
    EXPECT_EQ(driver.Out8255(0x303, 0x80), -5);
    EXPECT_EQ(driver.lastFailure(), "port access refused");
    fakeHook<void (*)(std::int16_t, const char*)>("FakeFail")(0, "");
}

TEST(LibraryDriver, AMissingLibrarySaysWhy) {
    driver::LibraryDriver driver("libno-such-8255.so");
    EXPECT_EQ(driver.In8255(0x300), driver::LibraryDriver::kNotLoaded);
    EXPECT_FALSE(driver.load());
    EXPECT_NE(driver.loadError().find("libno-such-8255.so"), std::string::npos);
}

TEST(LibraryDriver, ALibraryLackingAFunctionIsNotUsed) {
    driver::LibraryDriver driver("libfake_out_only.so");
    EXPECT_FALSE(driver.load());
    EXPECT_NE(driver.loadError().find("does not export In8255"), std::string::npos)
        << driver.loadError();
    EXPECT_EQ(driver.Out8255(0x300, 1), driver::LibraryDriver::kNotLoaded);
}

// A FIFO would block dlopen until someone writes to it; a folder is no library either.
TEST(LibraryDriver, OpensOnlyARegularFile) {
    char folder[] = "/tmp/korvix-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/lib8255.so";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = std::string(folder) + "/link.so";
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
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
    EXPECT_EQ(fakeHook<int (*)()>("FakeCalls")(), 0);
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
    EXPECT_EQ(simulated.latch(0), 0) << "the simulated card saw nothing";
}

} // namespace
