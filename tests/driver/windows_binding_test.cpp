// The binding as a 32-bit Windows program sees it, run under wine against stand-in
// "8255.dll" libraries: __stdcall, 16-bit arguments and results, loading at the first
// call, plain and decorated export names, where the library is looked for, and the
// libraries that cannot serve: missing, 64-bit, or lacking a function.
#include "driver/card_lock.h"
#include "driver/fallback_driver.h"
#include "driver/library_driver.h"
#include "driver/windows_text.h"
#include "simulated_card/simulated_card.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

namespace {

std::wstring testFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring program(path, length);
    return program.substr(0, program.find_last_of(L'\\'));
}

// The current folder changed for one test, and put back.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder) {
        wchar_t saved[MAX_PATH];
        saved_.assign(saved, GetCurrentDirectoryW(MAX_PATH, saved));
        changed_ = SetCurrentDirectoryW(folder.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryW(saved_.c_str()); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    bool changed() const { return changed_; }

private:
    std::wstring saved_;
    bool changed_ = false;
};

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
    // The DLL's words reach a console as they are handed on: no escape, no line end.
    hook<void (*)(std::int16_t, const char*)>(dll, "FakeFail")(-7, "\x1b[2Jport\r\nfailed");
    EXPECT_EQ(driver.lastFailure(), "?[2Jport??failed");
    hook<void (*)(std::int16_t, const char*)>(dll, "FakeFail")(0, "");
}

INSTANTIATE_TEST_SUITE_P(PlainAndDecorated, ExportNames,
                         ::testing::Values("8255.dll", "fake8255_decorated.dll"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "undecorated" : "decorated");
                         });

TEST(WindowsBinding, ADllInTheCurrentFolderIsNeverLoaded) {
    const CurrentFolder planted(testFolder() + L"\\planted");
    ASSERT_TRUE(planted.changed());
    driver::LibraryDriver driver("planted_8255.dll");
    EXPECT_FALSE(driver.load());
    EXPECT_EQ(GetModuleHandleA("planted_8255.dll"), nullptr);
    EXPECT_NE(driver.loadError().find("neither in the program's folder"), std::string::npos)
        << driver.loadError();
    // The ordinary search would have taken it: the plant is a working library.
    HMODULE ordinary = LoadLibraryA("planted_8255.dll");
    EXPECT_NE(ordinary, nullptr);
    if (ordinary) {
        FreeLibrary(ordinary);
    }
}

TEST(WindowsBinding, ASixtyFourBitDllIsRefusedInWords) {
    const std::wstring path = testFolder() + L"\\x64\\8255.dll";
    driver::LibraryDriver driver(std::string(path.begin(), path.end()));
    EXPECT_FALSE(driver.load());
    EXPECT_NE(driver.loadError().find("is a 64-bit library (x64)"), std::string::npos)
        << driver.loadError();
    EXPECT_NE(driver.loadError().find("32-bit (x86) build"), std::string::npos)
        << driver.loadError();
    EXPECT_EQ(driver.Out8255(0x303, 0x80), driver::LibraryDriver::kNotLoaded);
}

TEST(WindowsBinding, ADllLackingAFunctionIsNotUsed) {
    driver::LibraryDriver driver("fake_out_only.dll");
    EXPECT_FALSE(driver.load());
    EXPECT_NE(driver.loadError().find("does not export In8255"), std::string::npos)
        << driver.loadError();
    EXPECT_EQ(GetModuleHandleA("fake_out_only.dll"), nullptr) << "and it is unloaded again";
}

TEST(WindowsCardLock, OneCardOneUserNamingTheHolder) {
    const std::string path = driver::utf8(testFolder() + L"\\one-card.lock");
    auto first = std::make_unique<driver::CardLock>(path);
    driver::CardLock second(path);
    EXPECT_FALSE(first->acquire());
    EXPECT_FALSE(first->acquire()) << "taken again by its holder";
    const card::Refusal refused = second.acquire();
    ASSERT_TRUE(refused);
    EXPECT_NE(refused.reason().find("in use by windows_binding_tests.exe (process " +
                                    std::to_string(GetCurrentProcessId()) + ")"),
              std::string::npos)
        << refused.reason();
    first.reset(); // the holder goes, and the lock with it
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(second.held());
}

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
    EXPECT_NE(reason.find("no-such-8255.dll could not be loaded: it is neither in the program's "
                          "folder"),
              std::string::npos)
        << reason;
}

} // namespace
