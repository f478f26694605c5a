// The binding as a 32-bit Windows program sees it, run under wine against stand-in
// "8255.dll" libraries: __stdcall, 16-bit arguments and results, loading at the first
// call, plain and decorated export names, and a missing library.
#include "driver/fallback_driver.h"
#include "driver/library_driver.h"
#include "simulated_card/simulated_card.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

template <typename Fn> Fn hook(const char* module, const char* name) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(module), name)));
}

TEST(WindowsBinding, LoadsTheDllByNameAtTheFirstCall) {
    driver::LibraryDriver driver; // "8255.dll", beside the test program
    EXPECT_EQ(GetModuleHandleA("8255.dll"), nullptr);
    EXPECT_EQ(driver.Out8255(0x300, 0x1A5), 0);
    EXPECT_NE(GetModuleHandleA("8255.dll"), nullptr);
    EXPECT_EQ(driver.In8255(0x300), 0xA5);
}

class ExportNames : public ::testing::TestWithParam<const char*> {};

TEST_P(ExportNames, CallsWithStdcallAndSixteenBitValues) {
    const char* dll = GetParam();
    driver::LibraryDriver driver(dll);
    ASSERT_TRUE(driver.load()) << driver.loadError();
    // Many calls in a row: a caller and callee that disagree on who pops the stack
    // would have corrupted it long before the end.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(driver.Out8255(0x301, static_cast<std::int16_t>(i)), 0);
        ASSERT_EQ(driver.In8255(0x301), i & 0xFF);
    }
    EXPECT_EQ(driver.In8255(-2), -1) << "a negative 16-bit result comes back signed";
    EXPECT_EQ(hook<std::int16_t (*)()>(dll, "FakeLastPort")(), -2) << "and so does an argument";
    hook<void (*)(std::int16_t, const char*)>(dll, "FakeFail")(-7, "refused");
    EXPECT_EQ(driver.Out8255(0x303, 0x80), -7);
    EXPECT_EQ(driver.lastFailure(), "refused");
    hook<void (*)(std::int16_t, const char*)>(dll, "FakeFail")(0, "");
}

INSTANTIATE_TEST_SUITE_P(PlainAndDecorated, ExportNames,
                         ::testing::Values("8255.dll", "fake8255_decorated.dll"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "undecorated" : "decorated");
                         });

TEST(WindowsBinding, AMissingDllFallsBackToTheSimulatedCard) {
    driver::LibraryDriver library("no-such-8255.dll");
    simulated::SimulatedCard simulated;
    std::string reason;
    driver::FallbackDriver driver(library, simulated,
                                  [&](const std::string& why) { reason = why; });
    driver.Out8255(0x303, 0x80);
    driver.Out8255(0x300, 0x42);
    EXPECT_EQ(driver.In8255(0x300), 0x42);
    EXPECT_TRUE(driver.usingSimulated());
    EXPECT_NE(reason.find("no-such-8255.dll could not be loaded"), std::string::npos) << reason;
}

} // namespace
