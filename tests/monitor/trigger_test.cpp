// The trigger: its words on the command line, and a capture around it, told a recording's
// events by hand and handing on what a capture keeps.
#include "monitor/recording.h"
#include "monitor/trigger.h"
#include "support/recording_edges.h"

#include <gtest/gtest.h>

namespace {

using monitor::Capture;
using monitor::GapCause;
using monitor::Recording;
using monitor::Trigger;
using testing_support::edgeTimes;

// One command-line text and the trigger it must parse to; nullopt means the text must be refused.
struct Parsed {
    const char* text;
    std::optional<Trigger> trigger;
};

TEST(Trigger, ReadsEdgesAndPatternsAndRefusesTheRest) {
    // Lines count eight to a port from A0, so B3 is 8 + 3 = 11 and C7 is 23. A pattern instead
    // fills a mask and the levels wanted within it: "A0=1,B3=0" gives mask 0x801 (bits 0 and 11)
    // and levels 0x001, while C0 low is mask 0x10000 with no level bit set.
    const Parsed cases[] = {
        {"B3:rising", Trigger{Trigger::Kind::Rising, 11, 0, 0}},
        {"A0:falling", Trigger{Trigger::Kind::Falling, 0, 0, 0}},
        {"C7:rising", Trigger{Trigger::Kind::Rising, 23, 0, 0}},
        {"A0=1,B3=0", Trigger{Trigger::Kind::Pattern, 0, 0x801, 0x001}},
        {"C0=0", Trigger{Trigger::Kind::Pattern, 0, 0x10000, 0}},
        {"B3", std::nullopt},
        {"B3:up", std::nullopt},
        {"B3:Rising", std::nullopt},
        {"A9:rising", std::nullopt},
        {"A0=2", std::nullopt},
        {"A0=1,A0=0", std::nullopt},
        {"A0=1,", std::nullopt},
        {"", std::nullopt},
        {"a0=1", std::nullopt},
    };
    for (const Parsed& c : cases) {
        SCOPED_TRACE(c.text);
        const card::OrRefused<Trigger> parsed = monitor::parseTrigger(c.text);
        // An ASSERT, because the lines below dereference either the trigger or the refusal, and
        // only one of them is there.
        ASSERT_EQ(bool(parsed), c.trigger.has_value()) << parsed.refusal().reason();
        if (c.trigger) {
            EXPECT_EQ(*parsed, *c.trigger);
            // Writing the trigger back must give the very text it was parsed from.
            EXPECT_EQ(monitor::triggerText(*parsed), c.text);
        } else {
            EXPECT_NE(parsed.refusal().reason().find(c.text), std::string::npos);
        }
    }
}

// A0 low at 0, then changing at each time given.
void toggleA0(monitor::Sink& sink, std::initializer_list<std::int64_t> times, std::int64_t end) {
    // The mask 0xFF samples port A alone; 0xFE starts A0 low and A1 to A7 high, so the first time
    // given is a rise and the next a fall.
    sink.begin(0, 0xFF, 0xFE);
    sink.stretch(0, 10);
    std::uint32_t levels = 0xFE;
    for (const std::int64_t t : times) {
        levels ^= 1;
        sink.change(t, levels, 1);
    }
    sink.reached(end);
}

TEST(Capture, BeginsTheTimeKeptBeforeARisingEdge) {
    Recording r;
    // The numbers after the trigger are the time kept before it and the span after it, in
    // microseconds, then whether it is single. A span of 0 sets no end, so this capture is still
    // running at 250.
    Capture capture(r, {Trigger{Trigger::Kind::Rising, 0, 0, 0}, 50, 0, false});
    toggleA0(capture, {}, 90);
    EXPECT_EQ(capture.state(), Capture::State::Armed);
    EXPECT_FALSE(r.begun()) << "nothing is handed on while armed";
    capture.change(100, 0xFF, 1); // A0 rises: the trigger
    capture.change(200, 0xFE, 1);
    capture.reached(250);
    EXPECT_EQ(capture.state(), Capture::State::Capturing);
    EXPECT_EQ(capture.triggeredUs(), 100);
    // The trigger at 100 less the 50 kept before it.
    EXPECT_EQ(r.beginUs(), 50);
    EXPECT_FALSE(r.levelAt(0, 50)) << "the levels at the capture's beginning";
    EXPECT_EQ(edgeTimes(r, 0), (std::vector<std::int64_t>{100, 200}));
    EXPECT_EQ(r.endUs(), 250);
    // The stretch told at 0 is handed on from the capture's beginning, with its period of 10
    // unchanged.
    EXPECT_EQ(r.stretches().front(), (Recording::Stretch{50, 10}));
}

TEST(Capture, AFallingTriggerLetsRisingEdgesGoBy) {
    Recording r;
    Capture capture(r, {Trigger{Trigger::Kind::Falling, 0, 0, 0}, 0, 0, false});
    toggleA0(capture, {100, 200, 300}, 350); // rises at 100, falls at 200
    EXPECT_EQ(capture.triggeredUs(), 200);
    EXPECT_EQ(r.beginUs(), 200);
    EXPECT_EQ(edgeTimes(r, 0), (std::vector<std::int64_t>{200, 300}));
}

TEST(Capture, KeepsNoMoreBeforeTheTriggerThanWasRecorded) {
    Recording r;
    Capture capture(r, {Trigger{Trigger::Kind::Rising, 0, 0, 0}, 1000, 0, false});
    toggleA0(capture, {30, 60, 90}, 100);
    // 30 - 1000 would lie before the recording, so the capture begins where the recording did, at
    // 0.
    EXPECT_EQ(r.beginUs(), 0);
    EXPECT_EQ(edgeTimes(r, 0), (std::vector<std::int64_t>{30, 60, 90}));
}

TEST(Capture, APatternFiresWhenTheLinesComeToIt) {
    // The mask 0x3 looks at A0 and A1 only, and 0x1 wants the first high and the second low; the
    // other lines never matter.
    Recording r;
    // A0 high and A1 low.
    Capture capture(r, {Trigger{Trigger::Kind::Pattern, 0, 0x3, 0x1}, 0, 0, false});
    capture.begin(0, 0xFF, 0xFF); // A0 high, A1 high: not yet
    capture.change(100, 0xFC, 0x3);
    capture.change(200, 0xFD, 0x1); // A0 high, A1 low: now
    // The pattern is left again here, which moves neither the trigger's time nor ends the capture.
    capture.change(300, 0xFF, 0x2);
    EXPECT_EQ(capture.triggeredUs(), 200);
    EXPECT_EQ(r.levelsAt(200), 0xFDu);
    Recording already;
    Capture holding(already, {Trigger{Trigger::Kind::Pattern, 0, 0x3, 0x1}, 0, 0, false});
    holding.begin(0, 0xFF, 0xFD);
    EXPECT_EQ(holding.triggeredUs(), 0) << "a pattern that holds from the start fires there";
}

TEST(Capture, SingleEndsOneSpanAfterTheTriggerAndTakesNothingMore) {
    Recording r;
    Capture capture(r, {Trigger{Trigger::Kind::Rising, 0, 0, 0}, 20, 100, true});
    toggleA0(capture, {50, 80, 120}, 140);
    // 140 is still inside the span, which runs from the trigger at 50 to 150; the rise at 120 does
    // not start it anew.
    EXPECT_EQ(capture.state(), Capture::State::Capturing);
    // Time told past the span's end closes it at 150, not at 200.
    capture.reached(200);
    EXPECT_EQ(capture.state(), Capture::State::Done);
    // Told after the capture is done, so it must not show among the edges below.
    capture.change(300, 0xFF, 1);
    EXPECT_EQ(r.beginUs(), 30);
    EXPECT_EQ(r.endUs(), 150) << "the trigger at 50 and 100 after it";
    EXPECT_EQ(edgeTimes(r, 0), (std::vector<std::int64_t>{50, 80, 120}));
    EXPECT_EQ(capture.captures(), 1);
}

TEST(Capture, ArmsAgainAfterASpanAndMarksTheTimeBetweenAsAGap) {
    Recording r;
    Capture capture(r, {Trigger{Trigger::Kind::Rising, 0, 0, 0}, 10, 50, false});
    capture.begin(0, 0xFF, 0xFE);
    capture.change(100, 0xFF, 0x1); // A0 rises: captured from 90 to 150
    capture.change(130, 0xFE, 0x1);
    // The first event past 150: it ends the first span, and the level it brings must still be
    // remembered for the next capture.
    capture.change(200, 0xFC, 0x2); // A1 falls between the captures
    capture.change(400, 0xFD, 0x1); // A0 rises again: captured from 390
    capture.change(420, 0xFC, 0x1);
    capture.reached(440);
    // Only finished spans count: the second would run to 450, and time has reached 440.
    EXPECT_EQ(capture.captures(), 1);
    EXPECT_EQ(capture.triggeredUs(), 400);
    EXPECT_EQ(r.beginUs(), 90);
    ASSERT_EQ(r.gaps().size(), 1u);
    // From the first span's end at 150 to 10 before the second trigger at 400.
    EXPECT_EQ(r.gaps()[0], (Recording::Gap{150, 390, GapCause::Trigger}));
    EXPECT_EQ(edgeTimes(r, 0), (std::vector<std::int64_t>{100, 130, 400, 420}));
    EXPECT_EQ(r.edges(1), 0u) << "A1's fall between the captures was not captured";
    EXPECT_TRUE(r.levelAt(1, 140));
    EXPECT_FALSE(r.levelAt(1, 395)) << "but the second capture begins with A1 low";
    EXPECT_EQ(r.endUs(), 440);
}

TEST(Capture, ASpanEndingInAGapEndsWhereTheSamplesDo) {
    Recording r;
    Capture capture(r, {Trigger{Trigger::Kind::Rising, 0, 0, 0}, 0, 100, true});
    toggleA0(capture, {50}, 60);
    // The span would run from 50 to 150, but samples stop at 120. The capture ends there, and the
    // gap itself is not handed on, since nothing follows it.
    capture.gap(120, 400, GapCause::Overrun, 0xFE);
    EXPECT_EQ(capture.state(), Capture::State::Done);
    EXPECT_EQ(r.endUs(), 120);
    EXPECT_TRUE(r.gaps().empty());
}

TEST(Capture, AGapInTheTimeKeptIsClippedToIt) {
    Recording r;
    Capture capture(r, {Trigger{Trigger::Kind::Rising, 0, 0, 0}, 100, 0, false});
    capture.begin(0, 0xFF, 0xFE);
    // With 100 kept before the trigger at 200, the recording begins at 100, inside this gap; only
    // the part from 100 to 180 is handed on, its cause kept.
    capture.gap(50, 180, GapCause::Full, 0xFE);
    capture.change(200, 0xFF, 1);
    EXPECT_EQ(r.beginUs(), 100);
    ASSERT_EQ(r.gaps().size(), 1u);
    EXPECT_EQ(r.gaps()[0], (Recording::Gap{100, 180, GapCause::Full}));
}

} // namespace
