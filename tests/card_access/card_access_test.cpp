// The one way to the card, from each choice: what it takes, what it answers through and
// what it says, on the stand-in library (found by its bare name on LD_LIBRARY_PATH).
#include "card_access/card_access.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

namespace {

using card_access::Card;
using card_access::CardAccess;

std::unique_ptr<driver::RealCard> library(const char* name = "lib8255.so") {
    return std::make_unique<driver::RealCard>(name);
}

// A card lock of the test's own, so that no other tester or test holds the one it takes.
class CardAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(mkdtemp(folder_), nullptr);
        lock_ = std::string(folder_) + "/card.lock";
        setenv("KORVIX_CARD_LOCK", lock_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KORVIX_CARD_LOCK");
        unlink(lock_.c_str());
        rmdir(folder_);
    }

private:
    char folder_[32] = "/tmp/korvix-access-XXXXXX";
    std::string lock_;
};

TEST_F(CardAccessTest, TheRealCardIsTakenLockFirstThenTheLibrary) {
    {
        CardAccess first(Card::Real, library());
        CardAccess second(Card::Real, library());
        EXPECT_FALSE(first.take("practise"));
        EXPECT_EQ(first.simulatedCard(), nullptr) << "never the simulated card";
        EXPECT_NE(first.driverName().find("lib8255.so"), std::string::npos) << first.driverName();
        const card::Refusal refused = second.take("practise");
        ASSERT_TRUE(refused);
        EXPECT_NE(refused.reason().find("in use by"), std::string::npos) << refused.reason();
    }

    CardAccess none(Card::Real, library("libno-such-8255.so"));
    const card::Refusal missing = none.take("start with --simulated");
    ASSERT_TRUE(missing);
    EXPECT_NE(missing.reason().find("no card driver library could be loaded"), std::string::npos);
    EXPECT_EQ(missing.reason().substr(missing.reason().size() - 22), "start with --simulated");
}

TEST_F(CardAccessTest, TheSimulatedCardIsUsedWhateverIsInstalled) {
    CardAccess access(Card::Simulated, library(), 0x31F);
    EXPECT_FALSE(access.take("unused"));
    ASSERT_NE(access.simulatedCard(), nullptr);
    EXPECT_TRUE(access.usingSimulated());
    EXPECT_EQ(access.driverName(), "simulated");
    EXPECT_EQ(access.driver().Out8255(0x322, 0x80), 0);
    EXPECT_EQ(access.simulatedCard()->controlRegister(), 0x80) << "at the base it was given";
}

// The fallback is told inside the call that chose it, once, after the simulated card took
// the base locked last, so that the call itself already reaches it there.
TEST_F(CardAccessTest, FallsBackAtTheFirstCallAtTheBaseLocked) {
    CardAccess access(Card::RealElseSimulated, library("libno-such-8255.so"));
    int told = 0;
    std::string reason;
    access.onFallback([&](const std::string& why) {
        ++told;
        reason = why;
        EXPECT_EQ(access.simulatedCard()->base(), 0x310);
    });
    access.setBase(0x310);
    EXPECT_FALSE(access.usingSimulated());
    std::thread other([&] { EXPECT_EQ(access.driver().Out8255(0x313, 0x9B), 0); });
    other.join();
    EXPECT_EQ(access.driver().In8255(0x310), 0xFF);
    EXPECT_EQ(told, 1);
    EXPECT_NE(reason.find("libno-such-8255.so"), std::string::npos) << reason;
    EXPECT_EQ(access.simulatedCard()->controlRegister(), 0x9B);
    EXPECT_EQ(access.driverName(), "simulated");
}

TEST_F(CardAccessTest, GoingOnWithTheSimulatedCardGivesUpTheRealOne) {
    CardAccess access(Card::RealElseSimulated, library());
    access.setBase(0x300);
    EXPECT_EQ(access.driver().Out8255(0x303, 0x80), 0);
    EXPECT_FALSE(access.usingSimulated());
    CardAccess next(Card::Real, library());
    EXPECT_TRUE(next.take("practise")) << "held by the first";
    access.useSimulated();
    EXPECT_TRUE(access.usingSimulated());
    EXPECT_EQ(access.driver().Out8255(0x303, 0x89), 0);
    EXPECT_EQ(access.simulatedCard()->controlRegister(), 0x89);
    EXPECT_FALSE(next.take("practise")) << "the lock was given up";
}

} // namespace
