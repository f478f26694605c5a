// SerializedDriver: no two calls are ever inside the driver at once, whatever the threads
// and whichever calls. The driver below records overlapping entry: the first call in waits
// inside until the second thread is about to call, then gives it a while to come in too.
// A slow machine can only make a broken lock look whole, never a whole one look broken.
#include "driver/serialized_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

namespace {

class OverlapRecorder final : public card::PortDriver {
public:
    std::int16_t Out8255(std::int16_t, std::int16_t) override {
        inside();
        return 0;
    }
    std::int16_t In8255(std::int16_t) override {
        inside();
        return 0x5A;
    }
    std::string lastFailure() const override {
        const_cast<OverlapRecorder*>(this)->inside();
        return {};
    }

    std::atomic<bool> secondCalling{false};
    std::atomic<int> overlaps{0};
    // How long the first call in waits for the second to come in too; forever when zero.
    std::chrono::milliseconds patience{100};

private:
    void inside() {
        if (++within_ > 1) {
            ++overlaps;
        }
        if (!first_.exchange(true)) {
            // The first call in: wait for the other thread, then leave it time to enter.
            while (!secondCalling) {
                std::this_thread::yield();
            }
            const auto until = std::chrono::steady_clock::now() + patience;
            while (overlaps == 0 &&
                   (patience.count() == 0 || std::chrono::steady_clock::now() < until)) {
                std::this_thread::yield();
            }
        }
        --within_;
    }

    std::atomic<int> within_{0};
    std::atomic<bool> first_{false};
};

using Call = std::function<void(card::PortDriver&)>;
struct Pair {
    const char* name;
    Call first;
    Call second;
};
void PrintTo(const Pair& p, std::ostream* os) {
    *os << p.name;
}

const Call in = [](card::PortDriver& d) { EXPECT_EQ(d.In8255(0x300), 0x5A); };
const Call out = [](card::PortDriver& d) { EXPECT_EQ(d.Out8255(0x303, 0x9B), 0); };
const Call failure = [](card::PortDriver& d) { EXPECT_EQ(d.lastFailure(), ""); };

class Serialized : public testing::TestWithParam<Pair> {};

TEST_P(Serialized, NoTwoCallsAreInsideTheDriverAtOnce) {
    OverlapRecorder recorder;
    driver::SerializedDriver serialized(recorder);
    std::thread a([&] { GetParam().first(serialized); });
    std::thread b([&] {
        recorder.secondCalling = true;
        GetParam().second(serialized);
    });
    a.join();
    b.join();
    EXPECT_EQ(recorder.overlaps, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, Serialized,
                         testing::Values(Pair{"InAndIn", in, in}, Pair{"InAndOut", in, out},
                                         Pair{"OutAndIn", out, in}, Pair{"OutAndOut", out, out},
                                         Pair{"InAndLastFailure", in, failure}),
                         [](const testing::TestParamInfo<Pair>& info) { return info.param.name; });

// The recorder does see overlap where nothing serializes, so the test above can fail; here
// it waits for it as long as it takes.
TEST(Serialized, TheRecorderSeesTwoThreadsInsideWithoutTheLock) {
    OverlapRecorder recorder;
    recorder.patience = std::chrono::milliseconds(0);
    std::thread a([&] { in(recorder); });
    std::thread b([&] {
        recorder.secondCalling = true;
        in(recorder);
    });
    a.join();
    b.join();
    EXPECT_GE(recorder.overlaps, 1);
}

} // namespace
