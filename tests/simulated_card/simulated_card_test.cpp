/*
 * Checks a software model of an 8255 card by writing ports with Out8255 and comparing what In8255
 * reads back. The first group covers the chip itself: directions, latches, mode sets, port C bit
 * words and the addresses that answer. The second adds what lies outside the chip, namely a
 * loopback plug, driven pins, injected faults and a replaceable clock. Most of its cases are rows
 * of a table, where a set-up function prepares a fresh card and a single read is compared. Order
 * matters inside a set-up, because a mode set normally clears the output latches and so has to
 * precede the data.
 */
#include "simulated_card/simulated_card.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>

namespace {

using simulated::SimulatedCard;

TEST(SimulatedCard, PowersUpWithEveryPortAnInputFloatingHigh) {
    SimulatedCard card;
    EXPECT_EQ(card.In8255(0x300), 0xFF);
    EXPECT_EQ(card.In8255(0x301), 0xFF);
    EXPECT_EQ(card.In8255(0x302), 0xFF);
    card.Out8255(0x300, 0x12); // latched, but an input port does not drive it
    EXPECT_EQ(card.In8255(0x300), 0xFF);
}

// All ports must first be made outputs with 0x80; as inputs they would read their pins and the
// latches would stay unseen.
TEST(SimulatedCard, OutputPortsReadBackTheirLatch) {
    SimulatedCard card;
    card.Out8255(0x303, 0x80);
    card.Out8255(0x300, 0x55);
    card.Out8255(0x301, 0x1AA); // only the low byte is written
    card.Out8255(0x302, 0x0F);
    EXPECT_EQ(card.In8255(0x300), 0x55);
    EXPECT_EQ(card.In8255(0x301), 0xAA);
    EXPECT_EQ(card.In8255(0x302), 0x0F);
}

TEST(SimulatedCard, ModeSetClearsEveryOutputLatch) {
    SimulatedCard card;
    card.Out8255(0x303, 0x80);
    card.Out8255(0x300, 0xFF);
    card.Out8255(0x301, 0xFF);
    card.Out8255(0x302, 0xFF);
    // The same word as before, so no direction changes; writing a mode word is enough to clear the
    // latches.
    card.Out8255(0x303, 0x80);
    EXPECT_EQ(card.In8255(0x300), 0);
    EXPECT_EQ(card.In8255(0x301), 0);
    EXPECT_EQ(card.In8255(0x302), 0);
}

TEST(SimulatedCard, InputPinsReadWhatDrivesThem) {
    SimulatedCard card;
    card.Out8255(0x303, 0x89); // A, B out; C in
    card.drivePins(2, 0x3C);
    card.drivePins(0, 0x00); // an output port ignores its pins
    card.Out8255(0x300, 0x81);
    EXPECT_EQ(card.In8255(0x302), 0x3C);
    EXPECT_EQ(card.In8255(0x300), 0x81);
}

// The upper half of C comes from the pins and the lower half from the latch: A0 out of 0xA5 joined
// with 0F gives 0xAF. outputMask reports just the driven bits, 0x0F.
TEST(SimulatedCard, PortCHalvesFollowTheirOwnDirectionBits) {
    SimulatedCard card;
    card.Out8255(0x303, 0x88); // C upper in, C lower out
    card.drivePins(2, 0xA5);
    card.Out8255(0x302, 0x0F);
    EXPECT_EQ(card.In8255(0x302), 0xAF);
    EXPECT_EQ(card.outputMask(2), 0x0F);
}

// A control word with its top bit clear changes one bit of port C: bits 3 to 1 hold the bit number
// and bit 0 the new value. So 0x07 is 3 * 2 + 1, setting bit 3, and 0x06 resets it. Bits 3 and 7
// together read 0x88.
TEST(SimulatedCard, BitSetResetChangesOnePortCBit) {
    SimulatedCard card;
    card.Out8255(0x303, 0x80);
    card.Out8255(0x303, 0x07); // set bit 3
    card.Out8255(0x303, 0x0F); // set bit 7
    EXPECT_EQ(card.In8255(0x302), 0x88);
    card.Out8255(0x303, 0x06); // reset bit 3
    EXPECT_EQ(card.In8255(0x302), 0x80);
    EXPECT_EQ(card.controlRegister(), 0x80) << "a bit set/reset word leaves the mode alone";
}

TEST(SimulatedCard, AddressesOffTheCardReadHighAndLoseWrites) {
    SimulatedCard card;
    card.Out8255(0x303, 0x80);
    card.Out8255(0x310, 0x12);
    card.Out8255(0x2FF, 0x34);
    EXPECT_EQ(card.In8255(0x310), 0xFF);
    // 0x304 is the first address past the card's four, so this pins down the upper edge of its
    // range.
    EXPECT_EQ(card.In8255(0x304), 0xFF);
    EXPECT_EQ(card.In8255(0x303), 0xFF) << "the control register cannot be read back";
    // Port A is an output with a cleared latch, so 0 shows that neither stray write was folded
    // onto it.
    EXPECT_EQ(card.In8255(0x300), 0);
}

TEST(SimulatedCard, CanBeJumperedElsewhere) {
    // The control register moves with the base: 0x31C + 3 = 0x31F.
    SimulatedCard card(0x31C);
    card.Out8255(0x31F, 0x80);
    card.Out8255(0x31C, 0x42);
    EXPECT_EQ(card.In8255(0x31C), 0x42);
    EXPECT_EQ(card.In8255(0x300), 0xFF);
}

} // namespace

namespace {

using Card = simulated::SimulatedCard;

// The list must be one that parses, since the result is dereferenced at once.
card::Plug plug(const char* list) {
    return *card::Plug::parse(list);
}

// A set-up of the card's wiring and faults, the port read, and what it must read.
struct WiringCase {
    const char* name;
    std::function<void(Card&)> setUp;
    std::int16_t port;
    std::int16_t reads;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a parameter; without it
// a failure would show the struct as raw bytes.
void PrintTo(const WiringCase& c, std::ostream* os) {
    *os << c.name;
}

class SimulatedCardWiring : public ::testing::TestWithParam<WiringCase> {};

TEST_P(SimulatedCardWiring, ReadsWhatThePinsCarry) {
    // A new card for each row, so faults, plugs and latches from one row cannot reach another.
    Card card;
    GetParam().setUp(card);
    EXPECT_EQ(card.In8255(GetParam().port), GetParam().reads);
}

// Common starting point for many rows: A and B are outputs, C is an input, and A drives 0x5A,
// binary 0101 1010. The mode set comes first because it would clear a latch written before it.
void aOutCIn(Card& card) {
    card.Out8255(0x303, 0x89);
    card.Out8255(0x300, 0x5A);
}

// Faults name a line by number: 0 to 7 are A's bits, 8 to 15 B's and 16 to 23 C's, so 19 is C bit
// 3. DeadPort takes a line as well and stands for the whole port that line belongs to, which is
// why 0, 3 and 5 all kill port A.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatedCardWiring,
    ::testing::Values(WiringCase{"no cable: inputs float high", aOutCIn, 0x302, 0xFF},
                      WiringCase{"loopback A to C carries A's outputs",
                                 [](Card& c) { aOutCIn(c), c.setPlug(plug("A-C")); }, 0x302, 0x5A},
                      WiringCase{"loopback A to B does not reach C",
                                 [](Card& c) { aOutCIn(c), c.setPlug(plug("A-B")); }, 0x302, 0xFF},
                      WiringCase{"loopback B to C, B output",
                                 [](Card& c) {
                                     c.Out8255(0x303, 0x89);
                                     c.Out8255(0x301, 0x0F);
                                     c.setPlug(plug("B-C"));
                                 },
                                 0x302, 0x0F},
                      WiringCase{"two inputs on a cable share a pulled-low pin",
                                 [](Card& c) {
                                     // No mode is set, so both ends of the cable are inputs and
                                     // nothing drives it. Pulling A0 low therefore reaches C0, and
                                     // 0xFF becomes 0xFE.
                                     c.setPlug(plug("A-C"));
                                     c.driveInput(0, 0, false);
                                 },
                                 0x302, 0xFE},
                      WiringCase{"the technician pulls an input low",
                                 [](Card& c) { c.driveInput(1, 7, false); }, 0x301, 0x7F},
                      WiringCase{"input bit stuck high",
                                 [](Card& c) {
                                     aOutCIn(c);
                                     // Drives all of C low first; left floating, the other bits
                                     // would read high and hide the stuck one.
                                     c.drivePins(2, 0x00);
                                     c.setFault({Card::FaultKind::StuckHigh, 19});
                                 },
                                 0x302, 0x08},
                      WiringCase{"output bit stuck low shows across the cable",
                                 [](Card& c) {
                                     aOutCIn(c);
                                     c.setPlug(plug("A-C"));
                                     c.setFault({Card::FaultKind::StuckLow, 1});
                                 },
                                 0x302, 0x58},
                      WiringCase{"an output still reads back its latch when its pin is stuck",
                                 [](Card& c) {
                                     aOutCIn(c);
                                     c.setFault({Card::FaultKind::StuckLow, 1});
                                 },
                                 0x300, 0x5A},
                      WiringCase{"shorted neighbours: low wins",
                                 [](Card& c) {
                                     c.setFault({Card::FaultKind::ShortedNeighbours, 10});
                                     c.driveInput(1, 2, false);
                                 },
                                 0x301, 0xF3},
                      WiringCase{"no card present",
                                 [](Card& c) {
                                     aOutCIn(c);
                                     c.setFault({Card::FaultKind::NoCard});
                                 },
                                 0x300, 0xFF},
                      WiringCase{"a dead port reads its pins, not its latch",
                                 [](Card& c) {
                                     aOutCIn(c);
                                     // A is still set as an output and holds 0x5A, but its pins
                                     // are undriven and float high, so reading the pins gives
                                     // 0xFF.
                                     c.setFault({Card::FaultKind::DeadPort, 3});
                                 },
                                 0x300, 0xFF},
                      WiringCase{"a dead port drives nothing",
                                 [](Card& c) {
                                     aOutCIn(c);
                                     c.setPlug(plug("A-C"));
                                     c.setFault({Card::FaultKind::DeadPort, 0});
                                 },
                                 0x302, 0xFF},
                      WiringCase{"a dead port still reads what drives its pins",
                                 [](Card& c) {
                                     c.Out8255(0x303, 0x99); // B out, A in
                                     c.Out8255(0x301, 0x0F);
                                     c.setPlug(plug("A-B"));
                                     c.setFault({Card::FaultKind::DeadPort, 5});
                                 },
                                 0x300, 0x0F},
                      WiringCase{"an output stage stuck low shows across the cable",
                                 [](Card& c) {
                                     aOutCIn(c);
                                     c.setPlug(plug("A-C"));
                                     c.setFault({Card::FaultKind::OutputStuckLow, 3});
                                 },
                                 0x302, 0x52},
                      WiringCase{"an output stage stuck low: the latch still reads back",
                                 [](Card& c) {
                                     aOutCIn(c);
                                     c.setFault({Card::FaultKind::OutputStuckLow, 3});
                                 },
                                 0x300, 0x5A},
                      WiringCase{"an output stage stuck high is sound as an input",
                                 [](Card& c) {
                                     c.setFault({Card::FaultKind::OutputStuckHigh, 9});
                                     c.driveInput(1, 1, false);
                                 },
                                 0x301, 0xFD},
                      WiringCase{"outputs fighting: low wins",
                                 [](Card& c) {
                                     c.Out8255(0x303, 0x89); // A, B out
                                     c.Out8255(0x300, 0x01);
                                     c.setPlug(plug("A-C"));
                                     // Joins A0, driven high by 0x01, to A1, driven low. With low
                                     // winning both fall, and C reads 0x00.
                                     c.setFault({Card::FaultKind::ShortedNeighbours, 0});
                                 },
                                 0x302, 0x00},
                      WiringCase{"outputs fighting: high wins where the card is set so",
                                 [](Card& c) {
                                     c.Out8255(0x303, 0x89);
                                     c.Out8255(0x300, 0x01);
                                     c.setPlug(plug("A-C"));
                                     c.setFault({Card::FaultKind::ShortedNeighbours, 0});
                                     // The same fight as in the row before, settled the other way:
                                     // A0 lifts A1, so C reads 0x03.
                                     c.setHighWins(true);
                                 },
                                 0x302, 0x03},
                      WiringCase{"a mode set that keeps the latches",
                                 [](Card& c) {
                                     c.setFault({Card::FaultKind::LatchesKept});
                                     c.Out8255(0x303, 0x80);
                                     c.Out8255(0x301, 0xC3);
                                     // This second mode set would normally clear B; with the fault
                                     // in place 0xC3 has to survive it.
                                     c.Out8255(0x303, 0x80);
                                 },
                                 0x301, 0xC3},
                      WiringCase{"an echoing bus gives back the last byte written",
                                 [](Card& c) {
                                     c.setFault({Card::FaultKind::EchoingBus});
                                     c.Out8255(0x303, 0x80);
                                     // The byte goes to A but the row reads C, so 0x12 can only
                                     // come from the bus and not from C's own latch, which is zero
                                     // after the mode set.
                                     c.Out8255(0x300, 0x12);
                                 },
                                 0x302, 0x12},
                      WiringCase{"a pin that flips on every read",
                                 [](Card& c) {
                                     c.setFault({Card::FaultKind::Intermittent, 12, 0, 0, 100});
                                 },
                                 0x301, 0xEF},
                      WiringCase{"two wires crossed: each carries the other's signal",
                                 [](Card& c) {
                                     aOutCIn(c); // A drives 5A: bits 0 and 2 differ
                                     c.setPlug(plug("A-C"));
                                     c.setFault({Card::FaultKind::Crossed, 0, 1});
                                 },
                                 0x302, 0x59},
                      // Swapped, one wire's two ends are the same wire: not an open one.
                      WiringCase{"one wire's two ends crossed: the wire as it was",
                                 [](Card& c) {
                                     aOutCIn(c);
                                     c.setPlug(plug("A-C"));
                                     c.setFault({Card::FaultKind::Crossed, 0, 16});
                                 },
                                 0x302, 0x5A},
                      WiringCase{"jumpered at 310: 300 is empty",
                                 [](Card& c) {
                                     // The writes below go to the old addresses, where nothing
                                     // answers any more, so they are lost and 0x300 reads as an
                                     // empty bus.
                                     c.setBase(0x310);
                                     c.Out8255(0x303, 0x80);
                                     c.Out8255(0x300, 0x12);
                                 },
                                 0x300, 0xFF},
                      WiringCase{"jumpered at 310: 310 answers",
                                 [](Card& c) {
                                     c.setBase(0x310);
                                     c.Out8255(0x313, 0x80);
                                     c.Out8255(0x310, 0x12);
                                 },
                                 0x310, 0x12}),
    testing_support::CaseName());

TEST(SimulatedCardWiring, WritesToAnAbsentCardVanish) {
    Card card;
    card.setFault({Card::FaultKind::NoCard});
    card.Out8255(0x303, 0x80);
    card.Out8255(0x300, 0x12);
    // Takes the fault away before looking, which shows that the writes were dropped and not merely
    // held back until the card returned.
    card.setFault({});
    EXPECT_EQ(card.controlRegister(), Card::kPowerUpControl);
    EXPECT_EQ(card.latch(0), 0);
}

TEST(SimulatedCardWiring, TellsEveryChangeButNotReads) {
    Card card;
    int changes = 0;
    card.setOnChange([&] { ++changes; });
    card.In8255(0x300);
    EXPECT_EQ(changes, 0);
    card.Out8255(0x303, 0x80);
    card.Out8255(0x300, 1);
    card.setPlug(plug("A-B"));
    card.driveInput(2, 0, false);
    card.setFault({Card::FaultKind::StuckHigh, 0});
    card.Out8255(0x2FF, 1); // not on the card: nothing changed
    // The five are two port writes, the plug, the driven input and the fault. The read and the
    // write to 0x2FF add nothing.
    EXPECT_EQ(changes, 5);
}

// Slow lines and slow shorts, on the card's own clock.
TEST(SimulatedCardWiring, SlowLinesAndSlowShortsTakeTheirTime) {
    Card card;
    Card::Clock::time_point now{std::chrono::hours(1)};
    // The card takes its time from this variable, which moves only when the test adds to it, so
    // the delays do not depend on how fast the machine runs.
    card.setClock([&now] { return now; });
    card.setPlug(plug("A-B"));
    card.setFaults(
        {{Card::FaultKind::SlowLine, 9, 0, 500}, {Card::FaultKind::SlowShort, 2, 3, 300}});
    card.Out8255(0x303, 0x8B); // A out (its latch cleared), B in
    // Longer than both delays, so the lines have come to rest before the timed part starts.
    now += std::chrono::microseconds(1000);
    EXPECT_EQ(card.In8255(0x301) & 0x0E, 0) << "settled low";
    card.Out8255(0x300, 0x02 | 0x04); // B1 to go high, A2 and A3 apart
    EXPECT_EQ(card.In8255(0x301) & 0x02, 0) << "B1 has not risen yet";
    EXPECT_EQ(card.In8255(0x301) & 0x0C, 0x04) << "the short has not acted yet";
    // 300 after the write the short is due and pulls A2 down to A3's level, while B1 still has 200
    // to go.
    now += std::chrono::microseconds(300);
    EXPECT_EQ(card.In8255(0x301) & 0x0C, 0x00) << "the short acts: low wins";
    EXPECT_EQ(card.In8255(0x301) & 0x02, 0);
    // Brings the total since the write to 500, exactly B1's delay, so a line has changed once its
    // time is reached and not only after it.
    now += std::chrono::microseconds(200);
    EXPECT_EQ(card.In8255(0x301) & 0x02, 0x02) << "B1 has risen";
    // A1 goes low here, but B1 lags and still reads high, giving 0x0E. Another 500 later it has
    // fallen and 0x0C is left.
    card.Out8255(0x300, 0x0C); // A2 and A3 alike: the short no longer matters; B1 falls
    EXPECT_EQ(card.In8255(0x301) & 0x0E, 0x0E);
    now += std::chrono::microseconds(500);
    EXPECT_EQ(card.In8255(0x301) & 0x0E, 0x0C);
}

TEST(SimulatedCardWiring, TheSameSeedFlipsTheSameReads) {
    const auto reads = [](unsigned seed) {
        Card card;
        card.setSeed(seed);
        card.setFault({Card::FaultKind::Intermittent, 12, 0, 0, 5});
        std::string bits;
        for (int i = 0; i < 400; ++i) {
            // B is an undriven input that floats to 0xFF, so any other value is a flip, recorded
            // as '0'.
            bits += card.In8255(0x301) == 0xFF ? '1' : '0';
        }
        return bits;
    };
    EXPECT_EQ(reads(7), reads(7));
    // Guards against a seed that is ignored: the equality above would also hold if all seeds gave
    // one sequence.
    EXPECT_NE(reads(7), reads(8));
    const std::string bits = reads(7);
    const auto flips = std::count(bits.begin(), bits.end(), '0');
    // About 20 flips are expected. The limits are wide because the count varies with the random
    // sequence, yet they still catch a fault that never fires or fires far too often.
    EXPECT_GT(flips, 5);
    EXPECT_LT(flips, 40) << "about 5 % of 400";
}

// pinLevels shows the state of the lines without a port read, and it has to follow the latches
// both when B is written and when the mode set clears them.
TEST(SimulatedCardWiring, PinLevelsShowOutputsAndTheModeSetClearsThem) {
    Card card;
    card.Out8255(0x303, 0x80);
    card.Out8255(0x301, 0xC3);
    EXPECT_EQ(card.pinLevels(1), 0xC3);
    card.Out8255(0x303, 0x80);
    EXPECT_EQ(card.pinLevels(1), 0x00);
}

} // namespace
