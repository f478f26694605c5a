/*
 * Checks the arithmetic between LED states, port bytes, control words and the automatic test's
 * counter, along with the texts shown for them. LED arrays are built from bit numbers and compared
 * with bytes in both directions, so the packing and the counter's unpacking are held to the same
 * bit order. Values outside a byte and negative counter steps are pinned down too, and at the end
 * the line names must survive a round trip.
 */
#include "card/auto_test.h"
#include "card/encoding.h"
#include "card/lines.h"

#include <gtest/gtest.h>

namespace {

using card::kDark;
using card::kLit;
using card::PortLeds;

// Starts from all dark and lights the listed indexes, where index n stands for bit n: {0, 2} makes
// the byte 1 + 4 = 5. Bits must be 0 to 7, as the index is not checked.
card::PortLeds litBits(std::initializer_list<int> bits) {
    PortLeds leds = card::kAllDark;
    for (int bit : bits) {
        leds[static_cast<std::size_t>(bit)] = kLit;
    }
    return leds;
}

struct ByteCase {
    PortLeds leds;
    std::int16_t byte;
};

void PrintTo(const ByteCase& c, std::ostream* os) {
    *os << "byte " << c.byte;
}

class PortByte : public ::testing::TestWithParam<ByteCase> {};

TEST_P(PortByte, LitLedsAreOneBits) {
    EXPECT_EQ(card::portByte(GetParam().leds), GetParam().byte);
}

// Bits 0 and 7 are tried alone and together to fix which end of the array is the low bit: a
// reversed order would swap 1 and 128. Bits 1, 3 and 5 give 2 + 8 + 32 = 42.
INSTANTIATE_TEST_SUITE_P(Cases, PortByte,
                         ::testing::Values(ByteCase{card::kAllDark, 0},
                                           ByteCase{litBits({0, 1, 2, 3, 4, 5, 6, 7}), 255},
                                           ByteCase{litBits({0}), 1}, ByteCase{litBits({7}), 128},
                                           ByteCase{litBits({0, 7}), 129},
                                           ByteCase{litBits({1, 3, 5}), 42}));

TEST(Toggle, DarkBecomesLitAndAnythingElseDark) {
    EXPECT_EQ(card::toggled(kDark), kLit);
    EXPECT_EQ(card::toggled(kLit), kDark);
    // 7 is neither lit nor dark, so it shows that an unknown state turns dark rather than lit.
    EXPECT_EQ(card::toggled(7), kDark);
}

TEST(CounterLeds, ShowEveryByteAsItsBitPattern) {
    for (int step = 0; step <= 255; ++step) {
        const PortLeds leds = card::counterLeds(static_cast<std::int16_t>(step));
        // The byte check alone would miss a lit LED holding some value other than kLit, so the
        // loop below also compares each LED exactly.
        EXPECT_EQ(card::portByte(leds), step);
        for (int bit = 0; bit < 8; ++bit) {
            EXPECT_EQ(leds[static_cast<std::size_t>(bit)], (step >> bit) & 1 ? kLit : kDark)
                << "step " << step << " bit " << bit;
        }
    }
    EXPECT_EQ(card::counterLeds(5), litBits({0, 2}));
}

TEST(CounterLeds, NegativeStepsFollowTheSignedRemainder) {
    // -1 mod 2 is -1 and floor(-1 / 2) stays -1: every LED lit.
    EXPECT_EQ(card::counterLeds(-1), litBits({0, 1, 2, 3, 4, 5, 6, 7}));
    // -2: remainders 0, then -1 forever.
    EXPECT_EQ(card::counterLeds(-2), litBits({1, 2, 3, 4, 5, 6, 7}));
}

TEST(Patterns, AlternateAndPortBIsTheComplement) {
    const PortLeds plus = card::patternLeds(card::Phase::Plus);
    const PortLeds minus = card::patternLeds(card::Phase::Minus);
    // 0x55 has bits 0, 2, 4 and 6 set, and 0xAA the other four, so each phase is the other's
    // complement.
    EXPECT_EQ(card::portByte(plus), 0x55);
    EXPECT_EQ(card::portByte(minus), 0xAA);
    EXPECT_EQ(card::portByte(card::complement(plus)), 0xAA);
    EXPECT_EQ(card::portByte(card::complement(minus)), 0x55);
    EXPECT_EQ(card::complement(card::kAllDark), litBits({0, 1, 2, 3, 4, 5, 6, 7}));
}

struct DisplayCase {
    std::int16_t read;
    const char* shown;
};
void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << "read " << c.read;
}

class InputDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(InputDisplay, ShowsTheComplementOrNoNumber) {
    EXPECT_EQ(card::inputDisplayText(GetParam().read), GetParam().shown);
}

// The text is 255 minus the byte read: 0x55 is 85 and shows 170. Anything outside 0 to 255 shows
// the failure text; 256 and -1 are the nearest such values on either side.
INSTANTIATE_TEST_SUITE_P(Cases, InputDisplay,
                         ::testing::Values(DisplayCase{255, "0"}, DisplayCase{0, "255"},
                                           DisplayCase{0x55, "170"}, DisplayCase{254, "1"},
                                           DisplayCase{-1, card::kReadFailedText},
                                           DisplayCase{256, card::kReadFailedText},
                                           DisplayCase{-32768, card::kReadFailedText}));

struct DirectionCase {
    bool aIn, bIn, cIn;
    std::int16_t word;
};
void PrintTo(const DirectionCase& c, std::ostream* os) {
    *os << "word " << c.word;
}

class ControlWord : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(ControlWord, IsTheMode0WordForTheDirections) {
    const DirectionCase& c = GetParam();
    card::ControlWordBits bits;
    bits.PaIn = c.aIn;
    bits.PbIn = c.bIn;
    // One flag drives both halves of port C, so the table covers eight of the sixteen direction
    // combinations the four bits allow.
    bits.PcLowerIn = bits.PcUpperIn = c.cIn;
    bits.ModeSetFlag = 1;
    EXPECT_EQ(card::controlWord(bits), c.word);
}

// The words add up from 128 for the mode set flag, 16 for A in, 2 for B in and 9 for C in (8 for
// its upper half, 1 for its lower). All inputs is 128 + 16 + 2 + 9 = 155.
INSTANTIATE_TEST_SUITE_P(
    AllEight, ControlWord,
    ::testing::Values(DirectionCase{false, false, false, 128},
                      DirectionCase{false, false, true, 137},
                      DirectionCase{false, true, false, 130}, DirectionCase{false, true, true, 139},
                      DirectionCase{true, false, false, 144}, DirectionCase{true, false, true, 153},
                      DirectionCase{true, true, false, 146}, DirectionCase{true, true, true, 155}));

TEST(Counter, RunsATriangleOfPeriod510) {
    card::Counter c{0, card::Direction::Plus};
    std::vector<int> steps;
    // steps[n] holds the value after n + 1 ticks. It takes 255 ticks up and 255 down to return to
    // 0, so tick 511 at index 510 must repeat the first step, 1.
    for (int tick = 0; tick < 511; ++tick) {
        c = card::advanceCounter(c);
        steps.push_back(c.step);
    }
    EXPECT_EQ(steps[0], 1);
    EXPECT_EQ(steps[254], 255);
    EXPECT_EQ(steps[255], 254);
    EXPECT_EQ(steps[509], 0);
    EXPECT_EQ(steps[510], 1);
}

// The second number is the end ahead, not the range: 255 while counting up and 0 while counting
// down.
TEST(Counter, CaptionsNameTheEndItCountsTowards) {
    EXPECT_EQ(card::counterCaption({1, card::Direction::Plus}), "Stop (1 of 255)");
    EXPECT_EQ(card::counterCaption({254, card::Direction::Minus}), "Stop (254 of 0)");
}

TEST(Counter, ResetFromMinusOneLandsOnZero) {
    const card::Counter c = card::advanceCounter({-1, card::Direction::Plus});
    EXPECT_EQ(c.step, 0);
    EXPECT_EQ(c.direction, card::Direction::Plus);
}

// The names the check, the monitor and the command line share: every line's name reads
// back as that line, and nothing else is a line.
TEST(LineNames, EveryLineReadsBackAndNothingElseIsALine) {
    for (int line = 0; line < card::kLines; ++line) {
        EXPECT_EQ(card::parseLineName(card::lineName(line)), line) << card::lineName(line);
    }
    EXPECT_EQ(card::lineName(0), "A0");
    EXPECT_EQ(card::lineName(15), "B7");
    EXPECT_EQ(card::lineName(23), "C7");
    // '@' and '/' are the characters just before 'A' and '0', so they catch a lower bound that is
    // off by one; "D0" and "A8" do the same for the upper bounds.
    for (const char* text : {"", "A", "A8", "D0", "a0", "A00", "@7", "C/"}) {
        EXPECT_EQ(card::parseLineName(text), std::nullopt) << text;
    }
}

} // namespace
