// The Card Check's cost: vectors and driver calls for each plug against the floor of the
// true/complement test (2 * 2 * ceil(log2(N + 2)) vectors over both directions), with what
// the probe of the plug, the pass over lines in no cable and the margin pass add, on a
// good card and on one with a fault (which adds the diagnosis vectors); the check's
// duration on the simulated card without a settle time; and how close the check's time
// comes to the settles it asks for, at 100, 250 and 1000 us, with the settle it uses and
// with a plain sleep, interleaved.
//
//   check_bench [--settle-rounds=N] [google benchmark options]
#include "check/card_check.h"
#include "check/settle.h"
#include "simulated_card/simulated_card.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Card = simulated::SimulatedCard;
using Clock = std::chrono::steady_clock;

void report(const char* list, bool faulty) {
    const card::Plug wiring = *card::Plug::parse(list);
    int nets = 0;
    for (const card::Cable& cable : wiring.cables()) {
        nets += cable.count;
    }
    const int floor = 2 * 2 * int(std::ceil(std::log2(nets + 2)));
    Card card;
    card.setPlug(wiring);
    // One short between two wired neighbours: the first two lines of the first cable.
    const int first = wiring.cables().front().first;
    if (faulty) {
        card.setFault({Card::FaultKind::Short, first, first + 1});
    }
    check::CardCheck run(card, {0x300, wiring, 0});
    const check::CheckResult& r = run.run();
    // Above the floor: the pass over lines in no cable, and the diagnosis where a fault is.
    std::printf("%-10s %-6s %2d nets a direction: %3d vectors (floor %2d, above it %2d), "
                "probe %d, margin %2d, %4d driver calls, %s\n",
                list, faulty ? "short" : "good", nets, r.vectors, floor, r.vectors - floor,
                r.probeVectors, r.marginVectors, r.driverCalls, check::verdictName(r.verdict));
}

void checkOnTheSimulatedCard(benchmark::State& state) {
    const card::Plug wiring = *card::Plug::parse(card::kDefaultPlug);
    Card card;
    card.setPlug(wiring);
    if (state.range(0)) {
        card.setFault({Card::FaultKind::Short, 1, 2});
    }
    for (auto _ : state) {
        check::CardCheck run(card, {0x300, wiring, 0});
        benchmark::DoNotOptimize(run.run().verdict);
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One check of a good card at the settle given, timed; and the time its settles ask for.
struct Timed {
    double seconds;
    double asked;
};
Timed timedCheck(int settleUs, const check::CardCheck::Settle& settle) {
    const card::Plug wiring = *card::Plug::parse(card::kDefaultPlug);
    Card card;
    card.setPlug(wiring);
    const Clock::time_point began = Clock::now();
    check::CardCheck run(card, {0x300, wiring, settleUs}, settle);
    const check::CheckResult& r = run.run();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const double asked = 1e-6 * (double(r.probeVectors + r.vectors) * settleUs +
                                 double(r.marginVectors) * r.marginSettleMicroseconds);
    return {seconds, asked};
}

void settleTimes(int rounds) {
    std::printf("settle: the check's time against the settles it asks for (probe and vectors "
                "at the settle, the margin pass at its own), median [min, max] of %d "
                "interleaved runs\n",
                rounds);
    const check::CardCheck::Settle plainSleep = [](int us) {
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        return true;
    };
    for (const int us : {100, 250, 1000}) {
        std::vector<double> exact;
        std::vector<double> plain;
        double asked = 0;
        double seconds = 0;
        for (int i = 0; i < rounds; ++i) {
            const Timed a = timedCheck(us, check::settleFor);
            const Timed b = timedCheck(us, plainSleep);
            exact.push_back(a.seconds / a.asked);
            plain.push_back(b.seconds / b.asked);
            asked = a.asked;
            seconds += a.seconds;
        }
        std::printf("  %4d us: asks %.2f ms; takes %.2f ms, ratio %.3f [%.3f, %.3f]; with a "
                    "plain sleep %.3f [%.3f, %.3f]\n",
                    us, asked * 1e3, seconds / rounds * 1e3, median(exact),
                    *std::min_element(exact.begin(), exact.end()),
                    *std::max_element(exact.begin(), exact.end()), median(plain),
                    *std::min_element(plain.begin(), plain.end()),
                    *std::max_element(plain.begin(), plain.end()));
    }
}

} // namespace

BENCHMARK(checkOnTheSimulatedCard)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    int rounds = 21;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--settle-rounds=", 16) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 16));
        } else {
            rest.push_back(argv[i]);
        }
    }
    for (const char* list : card::kOfferedPlugs) {
        report(list, false);
        report(list, true);
    }
    settleTimes(rounds);
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
