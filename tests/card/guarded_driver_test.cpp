/*
 * Checks the wrapper that stands between callers and a card driver. It passes on only calls to the
 * card's own addresses, hands back what the driver answers, and tells a listener about the first
 * failure. A recording driver underneath logs the calls that get through, so a blocked access
 * shows as an empty log.
 */
#include "card/guarded_driver.h"

#include "support/recording_driver.h"

#include <gtest/gtest.h>

namespace {

using testing_support::RecordingDriver;

struct WindowCase {
    std::int16_t port;
    bool reaches;
};
void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << "port " << c.port;
}

class CardWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CardWindow, OnlyTheCardsAddressesReachTheDriver) {
    RecordingDriver inner;
    // 0x12 differs from the 0xFF of an empty bus, so a read that was passed on cannot be mistaken
    // for a blocked one.
    inner.defaultRead = 0x12;
    card::GuardedDriver guarded(inner, nullptr);
    const std::int16_t read = guarded.In8255(GetParam().port);
    guarded.Out8255(GetParam().port, 0x5A);
    if (GetParam().reaches) {
        EXPECT_EQ(read, 0x12);
        EXPECT_EQ(inner.calls, (std::vector{testing_support::in(GetParam().port, 0x12),
                                            testing_support::out(GetParam().port, 0x5A)}));
    } else {
        EXPECT_EQ(read, 0xFF) << "an empty bus reads all ones";
        EXPECT_TRUE(inner.calls.empty());
    }
}

// The window runs from 0x300 to 0x322, and both neighbours, 0x2FF and 0x323, are tried. -1 checks
// that a negative port is not taken for a valid one.
INSTANTIATE_TEST_SUITE_P(Boundaries, CardWindow,
                         ::testing::Values(WindowCase{0, false}, WindowCase{-1, false},
                                           WindowCase{0x2FF, false}, WindowCase{0x300, true},
                                           WindowCase{0x31F, true}, WindowCase{0x322, true},
                                           WindowCase{0x323, false}, WindowCase{0x7FFF, false}));

TEST(GuardedDriver, TellsTheFirstFailureOnceWithTheDriversReason) {
    RecordingDriver inner;
    inner.writeStatus = -3;
    inner.failureText = "no access to the card";
    // The listener captures this list by reference, so the list is declared before the guard and
    // outlives it.
    std::vector<std::string> told;
    card::GuardedDriver guarded(inner, [&](const std::string& text) { told.push_back(text); });

    EXPECT_EQ(guarded.Out8255(0x303, 0x80), -3) << "the status still reaches the caller";
    guarded.Out8255(0x300, 1);
    // 300 does not fit in a byte, so this read fails as well. With the two failed writes that
    // makes three failures, of which only the first, at 0x303, may be told.
    inner.defaultRead = 300;
    guarded.In8255(0x302);

    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("0x303"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("no access to the card"), std::string::npos) << told[0];
}

TEST(GuardedDriver, ReadsOutsideAByteAreFailures) {
    RecordingDriver inner;
    std::vector<std::string> told;
    card::GuardedDriver guarded(inner, [&](const std::string& text) { told.push_back(text); });
    inner.defaultRead = 255;
    guarded.In8255(0x300);
    EXPECT_TRUE(told.empty());
    // 255 above is the largest good read and passes silently; -1 is reported, yet still comes back
    // to the caller unchanged.
    inner.defaultRead = -1;
    EXPECT_EQ(guarded.In8255(0x301), -1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("0x301"), std::string::npos) << told[0];
}

TEST(GuardedDriver, SuccessfulWritesTellNothing) {
    RecordingDriver inner;
    inner.writeStatus = 1; // a vendor library may return anything but a negative status
    bool told = false;
    card::GuardedDriver guarded(inner, [&](const std::string&) { told = true; });
    guarded.Out8255(0x300, 0);
    EXPECT_FALSE(told);
}

} // namespace
