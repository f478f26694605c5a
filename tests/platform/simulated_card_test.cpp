/*
 * Checks the simulated 8255 through its port calls, the levels put on its pins and its two state
 * queries, on a fresh card per test so that nothing carries over. Each test but the first starts
 * with a mode word to base+3, because direction decides whether a read at base+0 to base+2 gives
 * the latch or the pins.
 */
#include "platform/simulated_card.h"

#include <gtest/gtest.h>

namespace {

using platform::SimulatedCard;

TEST(SimulatedCard, PowersUpWithEveryPortAnInputFloatingHigh) {
    SimulatedCard card;
    EXPECT_EQ(card.In8255(0x300), 0xFF);
    EXPECT_EQ(card.In8255(0x301), 0xFF);
    EXPECT_EQ(card.In8255(0x302), 0xFF);
    card.Out8255(0x300, 0x12); // latched, but an input port does not drive it
    EXPECT_EQ(card.In8255(0x300), 0xFF);
}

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
    // Repeating the same mode word changes no direction and still clears the latches, so outputs
    // must be written again after it.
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

TEST(SimulatedCard, PortCHalvesFollowTheirOwnDirectionBits) {
    SimulatedCard card;
    card.Out8255(0x303, 0x88); // C upper in, C lower out
    card.drivePins(2, 0xA5);
    card.Out8255(0x302, 0x0F);
    // The upper half comes from the pins (0xA5 gives 0xA0), the lower from the latch (0x0F).
    EXPECT_EQ(card.In8255(0x302), 0xAF);
    EXPECT_EQ(card.outputMask(2), 0x0F);
}

TEST(SimulatedCard, BitSetResetChangesOnePortCBit) {
    SimulatedCard card;
    card.Out8255(0x303, 0x80);
    // With bit 7 clear, bits 3 to 1 pick the port C bit and bit 0 its new level: 0x07 is bit 3,
    // high.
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
    EXPECT_EQ(card.In8255(0x304), 0xFF);
    EXPECT_EQ(card.In8255(0x303), 0xFF) << "the control register cannot be read back";
    // Still 0 from the mode set, so neither stray write wrapped round onto port A.
    EXPECT_EQ(card.In8255(0x300), 0);
}

TEST(SimulatedCard, CanBeJumperedElsewhere) {
    SimulatedCard card(0x31C);
    card.Out8255(0x31F, 0x80);
    card.Out8255(0x31C, 0x42);
    EXPECT_EQ(card.In8255(0x31C), 0x42);
    EXPECT_EQ(card.In8255(0x300), 0xFF);
}

} // namespace
