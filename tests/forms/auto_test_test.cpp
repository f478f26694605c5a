// The bit panels and the Auto Test, on the main window's behaviour alone, checked by
// what reaches the card and what the LEDs and captions show.
#include "support/fake_form_views.h"

#include <gtest/gtest.h>

namespace {

using card::Port;
using forms::MainControl;
using testing_support::FakeTester;
using testing_support::in;
using testing_support::out;
using Calls = std::vector<testing_support::RecordingDriver::Call>;

// One button both starts and stops the test, so its caption is how these tests see which state the
// window shows.
std::string caption(const FakeTester& t) {
    return t.view.shown(MainControl::Command25);
}

struct BitCase {
    const char* name;
    int number;
    std::int16_t port;
    std::int16_t byte;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// BitCase; without it a failing row would print as raw bytes.
void PrintTo(const BitCase& row, std::ostream* os) {
    *os << row.name;
}

class BitButton : public ::testing::TestWithParam<BitCase> {};

TEST_P(BitButton, FlipsItsLedAndWritesOnlyItsPort) {
    const BitCase& c = GetParam();
    FakeTester t;
    // The flags stand for ports A, B and C in that order, true for an input; here all three are
    // outputs.
    t.ready(false, false, false);
    t.click(forms::command(c.number));
    EXPECT_EQ(t.view.fill[testing_support::FakeMainView::at(forms::shape(c.number))], card::kLit);
    t.click(forms::command(c.number));
    EXPECT_EQ(t.view.fill[testing_support::FakeMainView::at(forms::shape(c.number))], card::kDark);
    // Comparing the whole list also rules out a read or a write to another port. The second write
    // is 0 because no other bit of the port is lit.
    EXPECT_EQ(t.card.calls, (Calls{out(c.port, c.byte), out(c.port, 0)}));
}

// Port A's numbers rise with the bit, bit = n - 1, while B's and C's fall, bit = 16 - n and bit =
// 24 - n. Command21 is therefore C bit 3, and its byte is 1 << 3 = 8. Testing both ends of a port
// catches a reversed order.
INSTANTIATE_TEST_SUITE_P(Cases, BitButton,
                         ::testing::Values(BitCase{"Command1_A_bit_0", 1, 0x300, 1},
                                           BitCase{"Command8_A_bit_7", 8, 0x300, 128},
                                           BitCase{"Command16_B_bit_0", 16, 0x301, 1},
                                           BitCase{"Command9_B_bit_7", 9, 0x301, 128},
                                           BitCase{"Command24_C_bit_0", 24, 0x302, 1},
                                           BitCase{"Command17_C_bit_7", 17, 0x302, 128},
                                           BitCase{"Command21_C_bit_3", 21, 0x302, 8}),
                         testing_support::CaseName());

TEST(BitPanels, LitLedsAddUpToThePortByte) {
    FakeTester t;
    t.ready(false, false, false);
    t.click(forms::command(16)); // B bit 0
    t.click(forms::command(9));  // B bit 7
    // The second write keeps the bit that is already lit: 1 + 128 = 129. Sending 128 alone would
    // switch the first output off.
    EXPECT_EQ(t.card.calls, (Calls{out(0x301, 1), out(0x301, 129)}));
    EXPECT_EQ(t.form.outputByte(Port::B), 129);
    EXPECT_EQ(t.view.shownByte(Port::B), 129);
}

TEST(AutoTest, TheFirstStartCountsOnEveryOutputAndReadsEveryInput) {
    FakeTester t;
    t.ready(false, true, false);
    t.card.reads[0x301] = 0x0F;
    t.clickAutoTest();
    EXPECT_EQ(caption(t), "Auto Test") << "the caption changes at the first tick";
    EXPECT_TRUE(t.view.timers[1]);
    // The start only sets the timer going; the card is first touched by a tick.
    EXPECT_TRUE(t.card.calls.empty());
    t.tick();
    EXPECT_EQ(caption(t), "Stop (1 of 255)");
    EXPECT_EQ(t.card.calls, (Calls{out(0x300, 1), in(0x301, 0x0F), out(0x302, 1)}));
    // The display shows the complement of the byte read: 255 - 0x0F = 255 - 15 = 240.
    EXPECT_EQ(t.view.shown(MainControl::Text3), "240");
    EXPECT_EQ(t.view.shownByte(Port::A), 1);
    EXPECT_EQ(t.view.shownByte(Port::B), 1) << "every port's LEDs show the counter";
    EXPECT_EQ(t.view.shownByte(Port::C), 1);
}

TEST(AutoTest, TheCounterTurnsAt255AndAt0) {
    FakeTester t;
    t.ready(false, false, false);
    t.clickAutoTest();
    // From 0, tick 255 reaches the top with the caption still naming 255 as the goal. The turn
    // shows one tick later, when the value is 254 and the goal 0.
    t.tick(255);
    EXPECT_EQ(caption(t), "Stop (255 of 255)");
    EXPECT_EQ(t.view.shownByte(Port::B), 255);
    t.tick();
    EXPECT_EQ(caption(t), "Stop (254 of 0)");
    t.tick(254);
    EXPECT_EQ(caption(t), "Stop (0 of 0)");
    EXPECT_TRUE(t.view.allDark());
    t.tick();
    EXPECT_EQ(caption(t), "Stop (1 of 255)");
    // 511 ticks, three ports each, every value on every port in order.
    const Calls writes = t.card.writes();
    // This has to be an ASSERT, since the loop below indexes the list and would run past the end
    // of a shorter one.
    ASSERT_EQ(writes.size(), std::size_t{511 * 3});
    for (std::size_t i = 0; i < 511; ++i) {
        // Index 254 expects 255, index 255 expects 509 - 255 = 254, index 509 expects 0, and index
        // 510 expects 1 as the count rises again. Neither turning value is sent twice.
        const int expected = i < 255 ? int(i) + 1 : (i < 510 ? 509 - int(i) : 1);
        for (std::size_t p = 0; p < 3; ++p) {
            ASSERT_EQ(writes[i * 3 + p], out(static_cast<std::int16_t>(0x300 + p),
                                             static_cast<std::int16_t>(expected)))
                << "tick " << i + 1;
        }
    }
}

TEST(AutoTest, TheSecondStartAlternatesThePatterns) {
    FakeTester t;
    t.ready(false, false, false);
    t.clickAutoTest();
    t.clickAutoTest(); // stop the counter
    t.clickAutoTest();
    // Drops what the first stop wrote, so that the list below holds the tick's calls alone.
    t.card.clear();
    t.tick();
    EXPECT_EQ(caption(t), "Stop");
    // 85 is 01010101 and 170 is 10101010, so B shows the opposite of A and C, and the next tick
    // swaps them. The third tick is back at the first pattern, which makes the period two.
    EXPECT_EQ(t.card.calls, (Calls{out(0x300, 85), out(0x301, 170), out(0x302, 85)}));
    EXPECT_EQ(t.view.shownByte(Port::A), 85);
    EXPECT_EQ(t.view.shownByte(Port::B), 170);
    EXPECT_EQ(t.view.shownByte(Port::C), 85);
    t.card.clear();
    t.tick();
    EXPECT_EQ(t.card.calls, (Calls{out(0x300, 170), out(0x301, 85), out(0x302, 170)}));
    t.card.clear();
    t.tick();
    EXPECT_EQ(t.card.calls, (Calls{out(0x300, 85), out(0x301, 170), out(0x302, 85)}));
}

// The number of the start under test picks the mode, 1 for the counter and 2 for the patterns;
// ticks says how far that run gets before it is ended.
struct StopCase {
    const char* name;
    int starts;
    int ticks;
};

void PrintTo(const StopCase& row, std::ostream* os) {
    *os << row.name;
}

class Stop : public ::testing::TestWithParam<StopCase> {};

TEST_P(Stop, ResetsInEveryModeAndDirection) {
    FakeTester t;
    t.ready(false, false, true);
    // Each round is a start and a stop, which uses up one mode. With starts = 2 there is one
    // round, so the start after the loop runs the patterns.
    for (int s = 1; s < GetParam().starts; ++s) {
        t.clickAutoTest();
        t.clickAutoTest();
    }
    t.clickAutoTest();
    t.tick(GetParam().ticks);
    // Without a lit LED here, the check for darkness after the stop would prove nothing.
    ASSERT_FALSE(t.view.allDark());
    t.card.clear();
    t.card.reads[0x302] = 0x80;
    t.clickAutoTest();
    EXPECT_TRUE(t.view.allDark());
    // The stop writes 0 to the outputs but still reads the input port, so its display is refreshed
    // too: 255 - 0x80 = 127.
    EXPECT_EQ(t.card.calls, (Calls{out(0x300, 0), out(0x301, 0), in(0x302, 0x80)}));
    EXPECT_EQ(t.view.shown(MainControl::Text4), "127");
    EXPECT_EQ(caption(t), "Auto Test");
    EXPECT_EQ(t.form.fields().StepValue, 0);
    EXPECT_EQ(t.form.fields().Direction, card::Direction::Plus);
    EXPECT_FALSE(t.view.timers[1]);
    EXPECT_FALSE(t.form.isAutoTestRunning());
}

// 300 ticks are 255 up and 45 down, leaving the counter at 210 and falling. Two pattern ticks have
// shown both patterns, so the first is due next; after three it is the second.
INSTANTIATE_TEST_SUITE_P(Cases, Stop,
                         ::testing::Values(StopCase{"counter_counting_up", 1, 7},
                                           StopCase{"counter_counting_down", 1, 300},
                                           StopCase{"pattern_first_phase_next", 2, 2},
                                           StopCase{"pattern_second_phase_next", 2, 3}),
                         testing_support::CaseName());

TEST(AutoTest, StartsAlternateTheModesAndAStopDoesNotChangeWhich) {
    FakeTester t;
    t.ready(false, false, false);
    for (int start = 0; start < 4; ++start) {
        t.clickAutoTest();
        // From the second round on, the list still holds the zeros of the previous stop, and
        // front() would return one of those instead of the tick's write to port A.
        t.card.clear();
        t.tick();
        const bool counter = start % 2 == 0;
        EXPECT_EQ(t.form.fields().CounterMode, counter ? -1 : 0);
        EXPECT_EQ(t.card.writes().front().value, counter ? 1 : 85);
        EXPECT_EQ(caption(t), counter ? "Stop (1 of 255)" : "Stop");
        t.clickAutoTest();
        EXPECT_EQ(t.form.fields().CounterMode, counter ? -1 : 0);
    }
}

TEST(AutoTest, ABitClickDuringTheTestTakesEffectAtOnce) {
    FakeTester t;
    t.ready(false, false, false);
    t.clickAutoTest();
    t.tick(4); // all ports show 4
    t.card.clear();
    t.click(forms::command(1));
    // Port A shows 4, binary 100, and the click flips bit 0, giving 5.
    EXPECT_EQ(t.card.calls, (Calls{out(0x300, 5)}));
    t.tick();
    // Entry 0 is the click's write and entry 1 the tick's. A click that also moved the counter to
    // 5 would make this 6.
    EXPECT_EQ(t.card.writes()[1], out(0x300, 5)); // the counter's own 5
    EXPECT_EQ(t.view.shownByte(Port::A), 5);
}

class Unlock : public ::testing::TestWithParam<StopCase> {};

// Unlocking stops the test as a stop does, in either mode and either way the counter goes:
// counting down, the reset's step of -1 must count up to 0, not on down to -2.
TEST_P(Unlock, StopsTheTestInEveryModeAndDirection) {
    FakeTester t;
    t.ready(false, true, false);
    for (int s = 1; s < GetParam().starts; ++s) {
        t.clickAutoTest();
        t.clickAutoTest();
    }
    t.clickAutoTest();
    t.tick(GetParam().ticks);
    ASSERT_FALSE(t.view.allDark());
    t.card.clear();
    t.clickToggle();
    EXPECT_FALSE(t.view.timers[1]);
    EXPECT_FALSE(t.form.isAutoTestRunning());
    EXPECT_TRUE(t.view.allDark());
    // No value was set for 0x301, and the fake then reads as 0xFF.
    EXPECT_EQ(t.card.calls, (Calls{out(0x300, 0), in(0x301, 0xFF), out(0x302, 0)}));
    EXPECT_EQ(caption(t), "Auto Test");
    EXPECT_FALSE(t.view.isEnabled(MainControl::Command25));
    EXPECT_EQ(t.form.fields().StepValue, 0);
    EXPECT_EQ(t.form.fields().Direction, card::Direction::Plus);
}

INSTANTIATE_TEST_SUITE_P(Cases, Unlock,
                         ::testing::Values(StopCase{"counter_counting_up", 1, 9},
                                           StopCase{"counter_counting_down", 1, 300},
                                           StopCase{"pattern_first_phase_next", 2, 2},
                                           StopCase{"pattern_second_phase_next", 2, 3}),
                         testing_support::CaseName());

TEST(AutoTest, InputPortsAreNeverWritten) {
    FakeTester t;
    t.ready(true, false, true);
    for (int start = 0; start < 2; ++start) {
        t.clickAutoTest();
        t.tick(20);
        t.clickAutoTest();
    }
    for (const auto& call : t.card.writes()) {
        EXPECT_EQ(call.port, 0x301);
    }
    // Two starts, two input ports, and 21 reads of each port per start: 20 for the ticks and one
    // for the stop's reset.
    EXPECT_EQ(t.card.readsMade().size(), std::size_t{2 * 2 * 21});
}

TEST(AutoTest, ADirectionChangeBetweenTicksTakesEffectAtTheNextTick) {
    FakeTester t;
    t.ready(false, false, false);
    t.clickToggle();
    t.lock(u"300"); // the dialog is open again, and stays open
    t.clickAutoTest();
    t.tick(2);
    // Port C becomes an input while the test runs. The counter stands at 2, so the next tick sends
    // 3 to A and B and reads C instead of writing it.
    t.confirm(false, false, true);
    t.card.clear();
    t.tick();
    EXPECT_EQ(t.card.calls, (Calls{out(0x300, 3), out(0x301, 3), in(0x302, 0xFF)}));
}

TEST(AutoTest, AFailedReadIsNotShownAsANumber) {
    FakeTester t;
    t.ready(false, false, true);
    // 300 lies outside 0 to 255, and its complement would be -45. The next good read replaces the
    // message with a number: 255 - 127 = 128.
    t.card.reads[0x302] = 300;
    t.clickAutoTest();
    t.tick();
    EXPECT_EQ(t.view.shown(MainControl::Text4), "Read error");
    t.card.reads[0x302] = 0x7F;
    t.tick();
    EXPECT_EQ(t.view.shown(MainControl::Text4), "128");
    t.card.reads[0x302] = 0xFF;
    t.tick();
    EXPECT_EQ(t.view.shown(MainControl::Text4), "0");
}

TEST(AutoTest, RunsWithEveryPortAnInput) {
    FakeTester t;
    t.ready(true, true, true);
    t.clickAutoTest();
    t.tick(2);
    EXPECT_EQ(t.card.calls, (Calls{in(0x300, 0xFF), in(0x301, 0xFF), in(0x302, 0xFF),
                                   in(0x300, 0xFF), in(0x301, 0xFF), in(0x302, 0xFF)}));
    // The counter advances even when no port can be written.
    EXPECT_EQ(caption(t), "Stop (2 of 255)");
}

TEST(CardCheck, StopsARunningTestAndLeavesAnIdleOneAlone) {
    FakeTester t;
    t.ready(false, false, false);
    // With no test running the call must do nothing: no reset writes to the card and no log entry.
    t.form.stopAutoTest();
    EXPECT_TRUE(t.card.calls.empty());
    EXPECT_TRUE(t.view.log.entries.empty());
    t.clickAutoTest();
    t.tick(3);
    t.card.clear();
    t.form.stopAutoTest();
    EXPECT_EQ(t.card.calls, (Calls{out(0x300, 0), out(0x301, 0), out(0x302, 0)}));
    EXPECT_EQ(caption(t), "Auto Test");
    EXPECT_FALSE(t.view.timers[1]);
}

} // namespace
