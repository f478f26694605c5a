// The Input Monitor's sampling, its hand-over and its recording, on time that passes only
// when the sampler sleeps (tests/monitor/fake_time.h): the simulated card's square wave,
// drivers slow or failing on purpose, and a consumer that stops taking.
#include "driver/serialized_driver.h"
#include "monitor/recording.h"
#include "monitor/sampler.h"
#include "monitor/writers.h"
#include "simulated_card/simulated_card.h"
#include "support/fake_time.h"
#include "support/recording_driver.h"
#include "support/recording_edges.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace {

using namespace std::chrono_literals;
using monitor::GapCause;
using monitor::Recording;
using monitor::Sampler;
using testing_support::edgeTimes;
using testing_support::endsByItself;
using testing_support::FakeTime;

// Answers each read with what levels(port address, time) says, taking callTime of the
// fake clock for each call.
class WaveDriver final : public card::PortDriver {
public:
    WaveDriver(FakeTime& time, std::function<std::int16_t(std::int16_t, std::int64_t)> levels,
               std::chrono::nanoseconds callTime = {})
        : time_(time)
        , levels_(std::move(levels))
        , callTime_(callTime) {}
    std::int16_t Out8255(std::int16_t, std::int16_t) override { return 0; }
    std::int16_t In8255(std::int16_t port) override {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(time_.now() - FakeTime::epoch())
                .count();
        time_.advance(callTime_);
        reads.insert(port);
        return levels_(port, us);
    }
    std::set<std::int16_t> reads;

private:
    FakeTime& time_;
    std::function<std::int16_t(std::int16_t, std::int64_t)> levels_;
    std::chrono::nanoseconds callTime_;
};

// Runs a sampler with a duration to its end and hands everything to recording.
void runToEnd(Sampler& sampler, const Sampler::Options& options, Recording& recording) {
    ASSERT_FALSE(sampler.start(options));
    ASSERT_TRUE(endsByItself(sampler));
    sampler.finish(recording);
}

TEST(Sampler, FindsTheSquareWavesEdgesWithinOnePeriod) {
    FakeTime time;
    simulated::SimulatedCard card;
    card.setClock([&time] { return time.now(); });
    driver::SerializedDriver serialized(card);
    card.setSquareWave(3, 20'000); // A3: 10 ms high, 10 ms low
    Sampler sampler(serialized, time.timing());
    Recording recording;
    runToEnd(sampler, {0x300, 1000, {true, false, false}, 205'000, false}, recording);
    // Every 10 ms, on the sample at that beat: falling first, as the wave starts high.
    std::vector<std::int64_t> expected;
    for (std::int64_t at = 10'000; at <= 205'000; at += 10'000) {
        expected.push_back(at);
    }
    EXPECT_EQ(edgeTimes(recording, 3), expected);
    EXPECT_EQ(recording.edges(), expected.size()) << "no other line moved";
    EXPECT_FALSE(recording.levelAt(3, 15'000));
    EXPECT_TRUE(recording.levelAt(3, 25'000));
    const monitor::SamplerTotals totals = sampler.totals();
    EXPECT_EQ(totals.samples, 206u) << "0 to 205 ms, every 1 ms";
    EXPECT_EQ(totals.overruns, 0u);
    EXPECT_EQ(recording.endUs(), 205'000);
    EXPECT_TRUE(recording.gaps().empty());
}

TEST(Sampler, SamplesOnlyThePortsAskedAndKeepsOnlyTheirLines) {
    FakeTime time;
    // A0 falls at 3 ms; port C flips every millisecond, but C is not sampled.
    WaveDriver card(time, [](std::int16_t port, std::int64_t us) -> std::int16_t {
        if (port == 0x300) {
            return us >= 3000 ? 0xFE : 0xFF;
        }
        return (us / 1000) % 2 ? 0x00 : 0xFF;
    });
    Sampler sampler(card, time.timing());
    Recording recording;
    runToEnd(sampler, {0x300, 1000, {true, false, false}, 5000, false}, recording);
    EXPECT_EQ(card.reads, (std::set<std::int16_t>{0x300})) << "--inputs A reads port A only";
    EXPECT_EQ(recording.sampled(), 0xFFu);
    EXPECT_EQ(edgeTimes(recording, 0), (std::vector<std::int64_t>{3000}));
    EXPECT_EQ(recording.edges(), 1u);
}

TEST(Sampler, StampsEachSampleWithTheMiddleOfItsReads) {
    FakeTime time;
    // Each read takes 50 us; B0 goes low at 1 ms.
    WaveDriver card(
        time,
        [](std::int16_t port, std::int64_t us) -> std::int16_t {
            return port == 0x301 && us >= 1000 ? 0xFE : 0xFF;
        },
        50us);
    Sampler sampler(card, time.timing());
    Recording recording;
    runToEnd(sampler, {0x300, 1000, {true, true, true}, 2000, false}, recording);
    // The beat at 1000 us reads A, B and C from 1000 to 1150 us: stamped at 1075, which is
    // 1000 us after the first sample's own middle, 75 us after its beat.
    EXPECT_EQ(edgeTimes(recording, 8), (std::vector<std::int64_t>{1000}));
}

// A driver too slow for the beat: the beats it missed are counted, none invented, and
// the time they span is a gap.
TEST(Sampler, CountsTheBeatsItCouldNotKeep) {
    FakeTime time;
    WaveDriver slow(
        time, [](std::int16_t, std::int64_t) -> std::int16_t { return 0xFF; }, 3ms);
    Sampler sampler(slow, time.timing());
    Recording recording;
    runToEnd(sampler, {0x300, 1000, {true, false, false}, 300'000, false}, recording);
    const monitor::SamplerTotals totals = sampler.totals();
    // Each sample takes three beats: itself and two missed.
    EXPECT_EQ(totals.samples, 101u);
    EXPECT_EQ(totals.overruns, 200u);
    EXPECT_LE(totals.samples + totals.overruns, 301u) << "every beat is one or the other";
    EXPECT_GE(totals.samples + totals.overruns, 298u);
    ASSERT_EQ(recording.gaps().size(), 1u) << "one late beat after another is one gap";
    EXPECT_EQ(recording.gaps()[0].cause, GapCause::Overrun);
    EXPECT_EQ(recording.gaps()[0].fromUs, 0);
    EXPECT_EQ(recording.gaps()[0].toUs, recording.endUs());
}

TEST(Sampler, AnIdleHourCostsNothingButTheCount) {
    FakeTime time;
    simulated::SimulatedCard card;
    card.setClock([&time] { return time.now(); });
    driver::SerializedDriver serialized(card);
    Sampler sampler(serialized, time.timing());
    Recording recording;
    runToEnd(sampler, {0x300, 10'000, {true, true, true}, 3'600'000'000LL, false}, recording);
    EXPECT_EQ(recording.edges(), 0u);
    EXPECT_EQ(sampler.totals().samples, 360'001u);
    EXPECT_EQ(recording.endUs(), 3'600'000'000LL);
    EXPECT_EQ(recording.levels(), 0xFFFFFFu);
}

TEST(Sampler, HonoursTheDurationToWithinOnePeriod) {
    struct Case {
        std::int64_t durationUs;
        int periodUs;
        std::uint64_t samples;
        std::int64_t lastUs;
    };
    for (const Case c : {Case{1000, 1000, 2, 1000}, Case{999, 1000, 1, 0},
                         Case{1000, 100, 11, 1000}, Case{250'000, 100'000, 3, 200'000}}) {
        SCOPED_TRACE(c.durationUs);
        FakeTime time;
        simulated::SimulatedCard card;
        card.setClock([&time] { return time.now(); });
        Sampler sampler(card, time.timing());
        Recording recording;
        runToEnd(sampler, {0x300, c.periodUs, {true, true, true}, c.durationUs, false}, recording);
        EXPECT_EQ(sampler.totals().samples, c.samples);
        EXPECT_EQ(recording.endUs(), c.lastUs);
    }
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
    FakeTime time;
    FailingDriver failing;
    Sampler sampler(failing, time.timing());
    ASSERT_FALSE(sampler.start({0x310, 1000, {false, true, false}, 0, false}));
    ASSERT_TRUE(endsByItself(sampler));
    EXPECT_EQ(sampler.failure(), "the card driver failed reading 0x311: the card went away");
    EXPECT_EQ(sampler.totals().samples, 5u);
}

TEST(Sampler, RefusesToStartWhenTheFirstReadFails) {
    FakeTime time;
    FailingDriver failing;
    failing.reads = 5;
    Sampler sampler(failing, time.timing());
    const card::Refusal refused = sampler.start({0x300, 1000, {true, true, true}, 0, false});
    EXPECT_EQ(refused.reason(), "the card driver failed reading 0x300: the card went away");
    EXPECT_FALSE(sampler.running());
}

// Paused and started again, the recording goes on: what was recorded stays, and the
// pause is a gap with the levels found at its end.
TEST(Sampler, AStartAfterAPauseKeepsWhatWasRecorded) {
    FakeTime time;
    // A1 low from 2 ms to 12 ms.
    WaveDriver card(time, [](std::int16_t, std::int64_t us) -> std::int16_t {
        return us >= 2000 && us < 12'000 ? 0xFD : 0xFF;
    });
    Sampler sampler(card, time.timing());
    Recording recording;
    runToEnd(sampler, {0x300, 1000, {true, false, false}, 3000, false}, recording);
    time.advance(7ms); // paused from 3 ms to 10 ms
    runToEnd(sampler, {0x300, 1000, {true, false, false}, 4000, false}, recording);
    EXPECT_EQ(edgeTimes(recording, 1), (std::vector<std::int64_t>{2000, 12'000}));
    ASSERT_EQ(recording.gaps().size(), 1u);
    EXPECT_EQ(recording.gaps()[0], (Recording::Gap{3000, 10'000, GapCause::Pause}));
    EXPECT_FALSE(recording.levelAt(1, 11'000));
    EXPECT_EQ(recording.endUs(), 14'000);
    EXPECT_EQ(sampler.totals().samples, 9u);
}

TEST(Sampler, ANewPeriodBeginsANewStretchWithoutAPause) {
    FakeTime time;
    simulated::SimulatedCard card;
    card.setClock([&time] { return time.now(); });
    Sampler sampler(card, time.timing());
    std::vector<std::int64_t> beats;
    sampler.onSample = [&](monitor::Clock::time_point beat, monitor::Clock::time_point) {
        beats.push_back((beat - FakeTime::epoch()) / 1us);
        if (beats.size() == 5) {
            sampler.setPeriodUs(2000);
        }
    };
    Recording recording;
    runToEnd(sampler, {0x300, 1000, {true, true, true}, 15'000, false}, recording);
    EXPECT_EQ(beats, (std::vector<std::int64_t>{1000, 2000, 3000, 4000, 5000, 7000, 9000, 11'000,
                                                13'000, 15'000}));
    EXPECT_EQ(recording.stretches(), (std::vector<Recording::Stretch>{{0, 1000}, {5000, 2000}}));
    EXPECT_TRUE(recording.gaps().empty());
}

// Every line of port A flips at every sample of 100 us.
std::int16_t flipping(std::int16_t, std::int64_t us) {
    return (us / 100) % 2 ? 0x00 : 0xFF;
}

// The hand-over never makes sampling wait: with nobody taking, the sampler keeps every
// beat to its end; the queue holds what fits (2^18 records, past 2^20 edges once taken)
// and what did not fit is counted as lost and handed over as one gap.
TEST(Sampler, NeverWaitsOnAConsumerThatTakesNothing) {
    FakeTime time;
    WaveDriver card(time, flipping);
    constexpr std::size_t kQueue = 1 << 18;
    constexpr std::int64_t kBeats = 300'000;
    Sampler sampler(card, time.timing(), kQueue);
    ASSERT_FALSE(sampler.start({0x300, 100, {true, false, false}, kBeats * 100, false}));
    ASSERT_TRUE(endsByItself(sampler)) << "sampling waited on a consumer that took nothing";
    const monitor::SamplerTotals totals = sampler.totals();
    EXPECT_EQ(totals.samples, std::uint64_t(kBeats) + 1);
    EXPECT_EQ(totals.overruns, 0u);
    // The beginning and its period take two records; a change each after that.
    constexpr std::uint64_t kFitted = kQueue - 2;
    EXPECT_EQ(totals.lost, std::uint64_t(kBeats) - kFitted);
    EXPECT_EQ(totals.knownUs, std::int64_t(kFitted) * 100) << "the last sample handed over";

    Recording recording;
    sampler.finish(recording);
    EXPECT_EQ(recording.edges(), kFitted * 8);
    EXPECT_GT(recording.edges(), 1u << 20);
    ASSERT_EQ(recording.gaps().size(), 1u);
    EXPECT_EQ(recording.gaps()[0],
              (Recording::Gap{std::int64_t(kFitted) * 100, kBeats * 100, GapCause::Full}));
    for (std::int64_t at = 0; at <= std::int64_t(kFitted) * 100; at += 100) {
        ASSERT_EQ(recording.levelAt(0, at), (at / 100) % 2 == 0) << at;
    }
    EXPECT_EQ(recording.levelAt(7, kBeats * 100), (kBeats % 2) == 0) << "the level at the end";
    EXPECT_EQ(recording.endUs(), kBeats * 100);
}

// A consumer taking on its own thread as fast as it can, against a small queue: whatever
// the two threads' speeds, every sample is handed over or counted lost, and each gap
// spans exactly the samples it lost.
TEST(Sampler, HandsEverySampleOverOrCountsItLost) {
    FakeTime time;
    WaveDriver card(time, flipping);
    constexpr std::int64_t kBeats = 200'000;
    Sampler sampler(card, time.timing(), 256);
    Recording recording;
    ASSERT_FALSE(sampler.start({0x300, 100, {true, false, false}, kBeats * 100, false}));
    {
        std::jthread taker([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                sampler.drain(recording);
            }
        });
        ASSERT_TRUE(endsByItself(sampler));
    }
    sampler.finish(recording);
    const monitor::SamplerTotals totals = sampler.totals();
    EXPECT_EQ(totals.overruns, 0u);
    EXPECT_EQ(recording.edges() / 8 + totals.lost, std::uint64_t(kBeats));
    std::uint64_t inGaps = 0;
    for (const Recording::Gap& gap : recording.gaps()) {
        EXPECT_EQ(gap.cause, GapCause::Full);
        inGaps += std::uint64_t(gap.toUs - gap.fromUs) / 100;
    }
    EXPECT_EQ(inGaps, totals.lost);
    for (std::int64_t at = 0; at <= kBeats * 100; at += 100) {
        if (!recording.gapAt(at)) {
            ASSERT_EQ(recording.levelAt(3, at), (at / 100) % 2 == 0) << at;
        }
    }
}

TEST(Sampler, StopWakesItsWaitAtOnce) {
    // A wait to an hour from now: only the stop ends it, so returning at all is the test.
    const monitor::Timing timing = monitor::Timing::system();
    std::stop_source source;
    bool woke = true;
    std::thread waiter(
        [&] { woke = timing.sleepUntil(monitor::Clock::now() + 1h, source.get_token()); });
    std::this_thread::sleep_for(10ms);
    source.request_stop();
    waiter.join();
    EXPECT_FALSE(woke) << "a wait ended by stop says so";
    EXPECT_TRUE(timing.sleepUntil(monitor::Clock::now() - 1ms, std::stop_token()));
}

TEST(Sampler, AsksForARealTimeClassAndSaysWhenRefused) {
    FakeTime time;
    simulated::SimulatedCard card;
    Sampler sampler(card, time.timing());
    std::atomic<int> policy{-1};
    sampler.onSample = [&](monitor::Clock::time_point, monitor::Clock::time_point) {
#ifdef __linux__
        policy = sched_getscheduler(0);
#else
        policy = 0;
#endif
    };
    ASSERT_FALSE(sampler.start({0x300, 100, {true, true, true}, 5000, true}));
    ASSERT_TRUE(endsByItself(sampler));
    if (const std::optional<std::string> refused = sampler.realtimeRefused()) {
        EXPECT_NE(refused->find("refused"), std::string::npos) << *refused;
    } else {
#ifdef __linux__
        EXPECT_EQ(policy, SCHED_FIFO) << "granted, the sampling thread runs in it";
#endif
    }
    EXPECT_EQ(sampler.totals().samples, 51u) << "refused or not, sampling goes on";
}

TEST(Recording, AnswersLevelsSpansAndEdgesByTime) {
    Recording r;
    r.begin(0, 0xFFFF, 0x00FF);
    r.stretch(0, 100);
    r.change(100, 0x00FE, 0x0001);              // A0 falls
    r.change(400, 0x01FD, 0x0103);              // A0 rises, A1 falls, B0 rises
    r.gap(500, 900, GapCause::Overrun, 0x01FF); // A1 found high again at the gap's end
    r.change(1000, 0x01FE, 0x0001);             // A0 falls
    r.reached(1200);
    EXPECT_EQ(r.edges(0), 3u);
    EXPECT_EQ(r.edges(1), 1u) << "a level found at a gap's end is not an edge";
    EXPECT_EQ(r.edges(), 5u);
    EXPECT_TRUE(r.levelAt(0, 99));
    EXPECT_FALSE(r.levelAt(0, 100));
    EXPECT_EQ(r.levelsAt(450), 0x01FDu);
    EXPECT_EQ(r.levelsAt(950), 0x01FFu);
    EXPECT_EQ(r.nextEdge(1, 400), std::nullopt) << "A1's rise at 900 was not seen";
    EXPECT_EQ(r.previousEdge(1, 1200), 400);
    EXPECT_EQ(r.nextEdge(0, 100), 400);
    EXPECT_EQ(r.previousEdge(0, 400), 100);
    ASSERT_NE(r.gapAt(700), nullptr);
    EXPECT_EQ(r.gapAt(700)->cause, GapCause::Overrun);
    EXPECT_EQ(r.gapAt(500), nullptr);
    EXPECT_EQ(r.gapAt(950), nullptr);
    const Recording::Span busy = r.span(0, 0, 1200);
    EXPECT_TRUE(busy.first);
    EXPECT_EQ(busy.changes, 3u);
    EXPECT_FALSE(busy.last);
    std::vector<Recording::Span> columns;
    r.columns(0, 0, 300.0, 4, columns); // (0,300] (300,600] (600,900] (900,1200]
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0].changes, 1u);
    EXPECT_FALSE(columns[0].last);
    EXPECT_EQ(columns[1].changes, 1u);
    EXPECT_TRUE(columns[1].last);
    EXPECT_EQ(columns[2].changes, 0u);
    EXPECT_TRUE(columns[2].first);
    EXPECT_EQ(columns[3].changes, 1u);
    EXPECT_FALSE(columns[3].last);
}

TEST(Recording, ReplaysWhatItWasToldInOrder) {
    Recording r;
    r.begin(0, 0xFF, 0xFF);
    r.stretch(0, 100);
    r.change(100, 0xFE, 0x01);
    r.gap(300, 700, GapCause::Pause, 0xFC);
    r.stretch(700, 200);
    r.change(900, 0xFD, 0x03);
    r.reached(1100);
    Recording copy;
    r.replay(copy);
    EXPECT_EQ(copy.gaps(), r.gaps());
    EXPECT_EQ(copy.stretches(), r.stretches());
    EXPECT_EQ(copy.endUs(), 1100);
    for (const std::int64_t at : {0, 100, 299, 700, 899, 900, 1100}) {
        EXPECT_EQ(copy.levelsAt(at), r.levelsAt(at)) << at;
    }
    EXPECT_EQ(copy.edges(0), r.edges(0));
    EXPECT_EQ(copy.edges(1), r.edges(1));
}

TEST(Writers, WriteEdgesGapsAndTheEndAsTheyCome) {
    monitor::EdgePrinter printed;
    monitor::CsvWriter csv;
    monitor::VcdWriter vcd("today", "korvix-card-tester 0.1.0", 0xFF);
    monitor::Fanout all;
    all.add(printed);
    all.add(csv);
    all.add(vcd);
    const std::string header = vcd.take();
    EXPECT_NE(header.find("$timescale 1us $end"), std::string::npos);
    EXPECT_NE(header.find("$var wire 1 ! A0 $end"), std::string::npos);
    EXPECT_NE(header.find("$var wire 1 ( A7 $end"), std::string::npos);
    EXPECT_EQ(header.find("B0"), std::string::npos) << "lines not sampled are not declared";
    all.begin(0, 0xFF, 0xFE);
    all.stretch(0, 100);
    all.change(100, 0xFF, 0x01); // A0 rises
    all.change(400, 0xFC, 0x03); // A0 and A1 fall
    all.gap(500, 800, GapCause::Overrun, 0xFE);
    all.change(900, 0xFD, 0x03);
    all.reached(1000);
    vcd.finish(1100);
    EXPECT_EQ(printed.take(), "0.000100 A0 rising\n"
                              "0.000400 A0 falling\n"
                              "0.000400 A1 falling\n"
                              "0.000500 gap 0.000800\n"
                              "0.000800 A1 high\n"
                              "0.000900 A0 rising\n"
                              "0.000900 A1 falling\n");
    const std::string rows = csv.take();
    EXPECT_EQ(rows.substr(0, rows.find("0.000800")), "time_s,line,level\n"
                                                     "0.000100,A0,1\n"
                                                     "0.000400,A0,0\n"
                                                     "0.000400,A1,0\n"
                                                     "0.000500,gap,x\n");
    EXPECT_NE(rows.find("0.000800,A0,0\n0.000800,A1,1\n0.000800,A2,1\n"), std::string::npos);
    EXPECT_NE(rows.find("0.000800,A7,1\n0.000900,A0,1\n0.000900,A1,0\n"), std::string::npos);
    const std::string body = vcd.take();
    EXPECT_EQ(body.substr(0, 30), "#0\n$dumpvars\n0!\n1\"\n1#\n1$\n1%\n1&") << body;
    EXPECT_NE(body.find("#100\n1!\n#400\n0!\n0\"\n#500\nx!\nx\"\nx#\n"), std::string::npos) << body;
    EXPECT_NE(body.find("#800\n0!\n1\"\n1#\n"), std::string::npos) << body;
    EXPECT_TRUE(body.ends_with("#900\n1!\n0\"\n#1100\n")) << body;
}

TEST(Writers, MarkTheTimeKnownAndNameTheLines) {
    monitor::LineNames names = monitor::defaultLineNames();
    names[8] = "clock in";
    monitor::VcdWriter vcd("today", "v", 0xFF00, names);
    EXPECT_NE(vcd.take().find("$var wire 1 ) clock_in $end"), std::string::npos);
    vcd.begin(0, 0xFF00, 0xFF00);
    vcd.change(100, 0xFE00, 0x100);
    vcd.reached(5000);
    vcd.markTime();
    vcd.markTime();
    EXPECT_TRUE(vcd.take().ends_with("#100\n0)\n#5000\n"))
        << "a file cut after a mark keeps every change before it";
}

} // namespace
