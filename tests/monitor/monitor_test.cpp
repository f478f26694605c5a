// The Input Monitor's sampling and recording, on the simulated card's square wave and on
// drivers made slow on purpose.
#include "driver/serialized_driver.h"
#include "monitor/recording.h"
#include "monitor/sampler.h"
#include "simulated_card/simulated_card.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = monitor::Recording::Clock;

TEST(Recording, KeepsOnlyTheEdgesOfTheSampledLines) {
    monitor::Recording r;
    const Clock::time_point t0 = Clock::now();
    r.begin(t0, 0xFFFFFF, 0x0000FF);
    r.sample(t0 + 100us, 0xFFFFFE, 0x0000FF); // A0 falls
    r.sample(t0 + 200us, 0xFFFFFE, 0x0000FF); // nothing
    r.sample(t0 + 300us, 0x00FFFE, 0x0000FF); // C changes, but C is not sampled
    r.sample(t0 + 400us, 0xFFFFFD, 0x0000FF); // A0 rises, A1 falls
    const auto s = r.snapshot();
    EXPECT_EQ(s.edges,
              (std::vector<monitor::Edge>{{100, 0, false}, {400, 0, true}, {400, 1, false}}));
    EXPECT_EQ(s.samples, 4u);
    EXPECT_EQ(s.edgeCounts[0], 2u);
    EXPECT_EQ(monitor::edgeLine(s.edges[0]), "0.000100 A0 falling");
    EXPECT_EQ(monitor::csv(s), "time_s,line,level\n0.000100,A0,0\n0.000400,A0,1\n0.000400,A1,0\n");
    const std::string vcd = monitor::vcd(s, "today", "korvix-card-tester 0.1.0");
    EXPECT_NE(vcd.find("$timescale 1us $end"), std::string::npos);
    EXPECT_NE(vcd.find("$var wire 1 ! A0 $end"), std::string::npos);
    EXPECT_NE(vcd.find("$var wire 1 8 C7 $end"), std::string::npos);
    EXPECT_NE(vcd.find("#100\n0!\n#400\n1!\n0\"\n"), std::string::npos) << vcd;
    EXPECT_EQ(r.takeNew().size(), 3u);
    EXPECT_TRUE(r.takeNew().empty()) << "each edge is taken once";
}

TEST(Sampler, FindsTheSquareWavesEdgesWithinOnePeriod) {
    simulated::SimulatedCard card;
    driver::SerializedDriver serialized(card);
    card.setSquareWave(3, 20'000); // A3: 10 ms high, 10 ms low
    monitor::Recording recording;
    monitor::Sampler sampler(serialized, recording);
    sampler.start({0x300, 1000, {true, false, false}});
    std::this_thread::sleep_for(205ms);
    sampler.stop();
    const auto s = recording.snapshot();
    ASSERT_GE(s.edges.size(), 18u);
    EXPECT_LE(s.edges.size(), 21u);
    // Within one sampling period; a beat the machine could not keep is counted, and adds
    // its period to what an edge may be late by.
    const double slack = 1000.0 * double(1 + s.overruns) + 1.0;
    for (std::size_t i = 1; i < s.edges.size(); ++i) {
        EXPECT_EQ(s.edges[i].line, 3);
        EXPECT_NE(s.edges[i].level, s.edges[i - 1].level);
        EXPECT_NEAR(double(s.edges[i].us - s.edges[i - 1].us), 10'000.0, slack) << "edge " << i;
    }
    EXPECT_GE(s.samples + s.overruns, 190u);
}

// A driver too slow for the beat: the beats it missed are counted, none invented.
class SlowDriver final : public card::PortDriver {
public:
    std::int16_t Out8255(std::int16_t, std::int16_t) override { return 0; }
    std::int16_t In8255(std::int16_t) override {
        std::this_thread::sleep_for(3ms);
        return 0xFF;
    }
};

TEST(Sampler, CountsTheBeatsItCouldNotKeep) {
    SlowDriver slow;
    monitor::Recording recording;
    monitor::Sampler sampler(slow, recording);
    sampler.start({0x300, 1000, {true, false, false}});
    std::this_thread::sleep_for(300ms);
    sampler.stop();
    const auto s = recording.snapshot();
    EXPECT_LE(s.samples, 110u) << "no more samples than the driver could give";
    EXPECT_GE(s.overruns, 150u);
    EXPECT_NEAR(double(s.samples + s.overruns), 300.0, 40.0) << "every beat is one or the other";
}

TEST(Sampler, AnIdleHourCostsNothingButTheCount) {
    simulated::SimulatedCard card;
    driver::SerializedDriver serialized(card);
    monitor::Recording recording;
    monitor::Sampler sampler(serialized, recording);
    sampler.start({0x300, 100, {true, true, true}});
    std::this_thread::sleep_for(300ms);
    sampler.stop();
    const auto s = recording.snapshot();
    EXPECT_TRUE(s.edges.empty());
    EXPECT_GT(s.samples, 1000u);
}

// A driver that fails: sampling stops and says why.
class FailingDriver final : public card::PortDriver {
public:
    std::int16_t Out8255(std::int16_t, std::int16_t) override { return -1; }
    std::int16_t In8255(std::int16_t) override { return ++reads > 5 ? -1 : 0xFF; }
    std::string lastFailure() const override { return "the card went away"; }
    int reads = 0;
};

TEST(Sampler, StopsOnADriverFailureAndSaysWhy) {
    FailingDriver failing;
    monitor::Recording recording;
    monitor::Sampler sampler(failing, recording);
    sampler.start({0x310, 1000, {false, true, false}});
    for (int i = 0; i < 100 && sampler.running(); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(sampler.running());
    EXPECT_EQ(sampler.failure(), "the card driver failed reading 0x311: the card went away");
}

} // namespace
