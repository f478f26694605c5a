// The program's privileged start, step by step: the card's lock before the capability is
// put in force and the library loaded, a refusal that stands, the toolkit's variables
// removed in secure mode, and no start where the capabilities could not be given up.
#include "driver/card_lock.h"
#include "driver/privilege.h"
#include "driver/real_card.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The stand-in library, on LD_LIBRARY_PATH as a user's would be.
constexpr const char* kFake = "lib8255.so";

// Writes down each step as it is taken, with what held then.
class RecordingSteps final : public driver::StartSteps {
public:
    // This question and rawIoPermitted leave no entry in the log, so the expected lists hold just
    // the steps that act.
    bool secureMode() override { return secure; }
    void clearToolkitEnvironment() override { log.push_back("clear environment"); }
    bool rawIoPermitted() override { return permitted; }
    bool raiseRawIo() override {
        // The state is read at the moment of the call, so the entry proves order: a lock taken
        // after the raise would be written as "free", and a library loaded too early as "loaded".
        // A non-empty library path is taken as the sign that it is loaded.
        log.push_back(std::string("raise (lock ") + (card && card->held() ? "held" : "free") +
                      ", library " +
                      (card && !card->library().path().empty() ? "loaded" : "not loaded") + ")");
        // False plays a system that refuses the capability although it was permitted.
        return raises;
    }
    void givePortsBackInChildren() override { log.push_back("children give ports back"); }
    bool dropAll() override {
        // Notes the library again, so that comparing this entry with the raise entry shows whether
        // loading fell between the two.
        log.push_back(std::string("drop (library ") +
                      (card && !card->library().path().empty() ? "loaded" : "not loaded") + ")");
        return drops;
    }

    // The defaults describe an ordinary start with the capability permitted and every step
    // succeeding; the test overwrites all four from its case.
    bool secure = false;
    bool permitted = true;
    bool raises = true;
    bool drops = true;
    // Watches the card without owning it. It must be set before the start and the card must
    // outlive the steps; while it is null the entries read "free" and "not loaded".
    const driver::RealCard* card = nullptr;
    std::vector<std::string> log;
};

struct StartCase {
    const char* name;
    // Without the program's name, which the test puts in front.
    std::vector<std::string> arguments;
    bool secure;
    bool permitted;
    // Matters only in cases that get as far as raising. The unprivileged ones leave it true and
    // still expect no raise entry.
    bool raises;
    bool drops;
    const char* library;
    // A second CardLock on the same path is taken before the start, playing another tester.
    bool lockHeldElsewhere;
    // The whole log, in order: an extra, missing or swapped step fails the case.
    std::vector<std::string> steps;
    // Stays false when the raise succeeded but the library was missing or the drop failed, so it
    // tells more than whether the capability was raised.
    bool grantAtStart;
    // Speaks of the card's own lock, not of the one held by the other tester.
    bool lockHeldAfter;
    const char* refused; // part of the start's refusal; empty: it starts
};
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

// Gives each case a folder of its own, so its lock file cannot meet that of another case or of a
// tester really running on the machine.
class ProgramStart : public testing::TestWithParam<StartCase> {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's in this string, so it needs the writable
        // data() and folder_ is set only afterwards.
        std::string name = (fs::temp_directory_path() / "korvix-start-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        folder_ = name;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload reports trouble in its argument instead of throwing, so a failed
        // clean-up does not fail the test.
        fs::remove_all(folder_, ignored);
    }
    std::string lockPath() const { return folder_ + "/card.lock"; }

private:
    std::string folder_;
};

TEST_P(ProgramStart, TakesTheLockBeforeTheGrantAndGivesEverythingUp) {
    const StartCase& c = GetParam();
    // All the words go in before any pointer is taken, because a growing vector moves its strings
    // and would leave the pointers dangling.
    std::vector<std::string> words{"korvix-card-tester"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    // By reference, so the pointers lead into words itself and not into a copy that ends with each
    // turn of the loop.
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    // A C argument vector ends with a null that is not counted: "check --json -" gives a count of
    // 4 and 5 entries.
    argv.push_back(nullptr);

    driver::CardLock other(lockPath());
    if (c.lockHeldElsewhere) {
        // acquire returns a refusal, so false means that the lock was taken.
        ASSERT_FALSE(other.acquire());
    }
    auto card = std::make_unique<driver::RealCard>(c.library, lockPath());
    RecordingSteps steps;
    steps.secure = c.secure;
    steps.permitted = c.permitted;
    steps.raises = c.raises;
    steps.drops = c.drops;
    // Has to come before the move below, after which card is null. The object itself stays where
    // it is, so the steps can go on watching it during the start.
    steps.card = card.get();
    driver::ProgramStart start =
        driver::startProgram(int(words.size()), argv.data(), steps, std::move(card));

    EXPECT_EQ(steps.log, c.steps);
    EXPECT_EQ(start.grantAtStart, c.grantAtStart);
    // The card comes back even from a refused start, so its lock can still be asked about.
    ASSERT_TRUE(start.card);
    EXPECT_EQ(start.card->held(), c.lockHeldAfter);
    // Made into a string to compare the text; comparing the pointers would say nothing about it
    // being empty.
    if (std::string(c.refused).empty()) {
        EXPECT_FALSE(start.refused) << start.refused.reason();
    } else {
        ASSERT_TRUE(start.refused);
        EXPECT_NE(start.refused.reason().find(c.refused), std::string::npos)
            << start.refused.reason();
    }
    // A card held elsewhere does not refuse the start, as that case's refused text is empty. The
    // refusal belongs to the card and shows when it is claimed.
    if (c.lockHeldElsewhere) {
        // The ports could be had only at start: the refusal stands once the other has gone.
        other.release();
        // The lock is free by now, so a claim that simply tried again would succeed. It must still
        // give the first refusal, with its words about the holder.
        const card::Refusal later = start.card->claim();
        ASSERT_TRUE(later);
        EXPECT_NE(later.reason().find("in use by"), std::string::npos) << later.reason();
        // The standing refusal must not take the lock on the way either, or the card would be
        // blocked for others with no use made of it.
        EXPECT_FALSE(start.card->held());
    }
}

// Loading has no entry of its own. It shows as the change from "not loaded" at the raise to
// "loaded" at the drop, with the lock already held at the raise.
const std::vector<std::string> kRaiseLoadDrop{"raise (lock held, library not loaded)",
                                              "children give ports back", "drop (library loaded)"};

// The four booleans after the arguments are secure, permitted, raises and drops; the two after the
// steps are grantAtStart and lockHeldAfter. Every list ends with a drop, whether or not anything
// was raised. A failed raise skips the children's step, while a missing library does not, since
// loading is tried after the raise.
INSTANTIATE_TEST_SUITE_P(
    Starts, ProgramStart,
    testing::Values(StartCase{"unprivileged: nothing taken, every capability still given up",
                              {},
                              false,
                              false,
                              true,
                              true,
                              kFake,
                              false,
                              {"drop (library not loaded)"},
                              false,
                              false,
                              ""},
                    StartCase{"permitted: the lock, then the capability, then the library",
                              {},
                              false,
                              true,
                              true,
                              true,
                              kFake,
                              false,
                              kRaiseLoadDrop,
                              true,
                              true,
                              ""},
                    StartCase{"permitted headless check: the same",
                              {"check", "--json", "-"},
                              false,
                              true,
                              true,
                              true,
                              kFake,
                              false,
                              kRaiseLoadDrop,
                              true,
                              true,
                              ""},
                    StartCase{"secure mode: the environment is cleared first",
                              {},
                              true,
                              true,
                              true,
                              true,
                              kFake,
                              false,
                              {"clear environment", "raise (lock held, library not loaded)",
                               "children give ports back", "drop (library loaded)"},
                              true,
                              true,
                              ""},
                    StartCase{"another tester holds the card: no capability, no library",
                              {},
                              false,
                              true,
                              true,
                              true,
                              kFake,
                              true,
                              {"drop (library not loaded)"},
                              false,
                              false,
                              ""},
                    StartCase{"--simulated wants no card",
                              {"--simulated"},
                              false,
                              true,
                              true,
                              true,
                              kFake,
                              false,
                              {"drop (library not loaded)"},
                              false,
                              false,
                              ""},
                    StartCase{"check --simulated wants no card",
                              {"check", "--simulated", "--json", "-"},
                              false,
                              true,
                              true,
                              true,
                              kFake,
                              false,
                              {"drop (library not loaded)"},
                              false,
                              false,
                              ""},
                    StartCase{"--help wants no card",
                              {"--help"},
                              false,
                              true,
                              true,
                              true,
                              kFake,
                              false,
                              {"drop (library not loaded)"},
                              false,
                              false,
                              ""},
                    StartCase{"--version wants no card",
                              {"--version"},
                              false,
                              true,
                              true,
                              true,
                              kFake,
                              false,
                              {"drop (library not loaded)"},
                              false,
                              false,
                              ""},
                    StartCase{
                        "the capability cannot be raised: the lock is given back",
                        {},
                        false,
                        true,
                        false,
                        true,
                        kFake,
                        false,
                        {"raise (lock held, library not loaded)", "drop (library not loaded)"},
                        false,
                        false,
                        ""},
                    StartCase{"no library: the lock is given back",
                              {},
                              false,
                              true,
                              true,
                              true,
                              "libno-such-8255.so",
                              false,
                              {"raise (lock held, library not loaded)", "children give ports back",
                               "drop (library not loaded)"},
                              false,
                              false,
                              ""},
                    StartCase{"the capabilities cannot be given up: no start, the card given back",
                              {},
                              false,
                              true,
                              true,
                              false,
                              kFake,
                              false,
                              kRaiseLoadDrop,
                              false,
                              false,
                              "capabilities could not be given up"},
                    StartCase{"unprivileged and the drop fails: no start either",
                              {},
                              false,
                              false,
                              true,
                              false,
                              kFake,
                              false,
                              {"drop (library not loaded)"},
                              false,
                              false,
                              "capabilities could not be given up"}),
    testing_support::CaseName{});

// The variables that make Qt, GTK, GIO and the graphics stack load code, and the bus
// address whose absence makes the bus library start a daemon.
TEST(ToolkitEnvironment, LoaderVariablesGoAndNoBusIsStarted) {
    const std::vector<std::string> loaders{"QT_PLUGIN_PATH",
                                           "QT_QPA_GENERIC_PLUGINS",
                                           "QT_QPA_PLATFORM_PLUGIN_PATH",
                                           "QT_IM_MODULE",
                                           "GTK_MODULES",
                                           "GTK3_MODULES",
                                           "GIO_MODULE_DIR",
                                           "GIO_EXTRA_MODULES",
                                           "LIBGL_DRIVERS_PATH",
                                           "GTK_PATH",
                                           "QT_QPA_PLATFORMTHEME",
                                           "GDK_PIXBUF_MODULE_FILE"};
    for (const std::string& name : loaders) {
        // Set first, and over any value already there, so that a null afterwards means removed and
        // not merely absent from the start.
        setenv(name.c_str(), "/tmp/attacker", 1);
    }
    // Shares its beginning with variables that must go, so removing everything that starts with
    // QT_QPA_ would fail here.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The session running the tests may have a bus of its own, and the first half needs the
    // address missing.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    driver::clearToolkitEnvironment();
    for (const std::string& name : loaders) {
        EXPECT_EQ(std::getenv(name.c_str()), nullptr) << name;
    }
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen") << "the platform is the user's";
    // A missing address is filled in rather than left unset, because it is the absence that starts
    // a daemon.
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");

    // Overwrites the "disabled:" left by the first call, so the second call meets a real address
    // and has to leave it alone.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", 1);
    driver::clearToolkitEnvironment();
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/run/user/1000/bus")
        << "a session's own bus is kept";
    // The environment belongs to the whole process, so the made-up address is taken out before
    // other tests run.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
