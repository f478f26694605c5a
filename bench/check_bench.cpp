// The Card Check's cost: vectors and driver calls for each plug against the floor of the
// true/complement test (2 * ceil(log2(N + 2)) vectors a direction), on a good card and on
// one with a fault (which adds the diagnosis vectors), and the check's duration on the
// simulated card without a settle time.
#include "check/card_check.h"
#include "simulated_card/simulated_card.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

using Card = simulated::SimulatedCard;

void report(const char* list, bool faulty) {
    const card::Plug wiring = *card::Plug::parse(list);
    int nets = 0;
    for (const card::Cable& cable : wiring.cables()) {
        nets += cable.count;
    }
    const int floor = 2 * 2 * int(std::ceil(std::log2(nets + 2)));
    Card card;
    card.setPlug(wiring);
    if (faulty) {
        card.setFault({Card::FaultKind::Short, 1, 2});
    }
    check::CardCheck run(card, {0x300, wiring, 0});
    const check::CheckResult& r = run.run();
    std::printf("%-10s %-6s %2d nets a direction: %3d vectors (floor %2d), %4d driver calls, %s\n",
                list, faulty ? "short" : "good", nets, r.vectors, floor, r.driverCalls,
                check::verdictName(r.verdict));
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

} // namespace

BENCHMARK(checkOnTheSimulatedCard)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    for (const char* list : card::kOfferedPlugs) {
        report(list, false);
        report(list, true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
