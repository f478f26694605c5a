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
    const check::Wiring wiring = *check::parseWiring(list).wiring;
    int nets = 0;
    for (const auto& cable : wiring.cables) {
        nets += int(cable.first.size());
    }
    const int floor = 2 * 2 * int(std::ceil(std::log2(nets + 2)));
    Card card;
    card.setCables(wiring.names());
    if (faulty) {
        card.setFault({Card::FaultKind::Short, 0, 1, 0, 2});
    }
    check::CardCheck run(card, {0x300, wiring, 0});
    const check::CheckResult& r = run.run();
    std::printf("%-10s %-6s %2d nets a direction: %3d vectors (floor %2d), %4d driver calls, %s\n",
                list, faulty ? "short" : "good", nets, r.vectors, floor, r.driverCalls,
                check::verdictName(r.verdict));
}

void checkOnTheSimulatedCard(benchmark::State& state) {
    const check::Wiring wiring = *check::parseWiring(check::kDefaultWiring).wiring;
    Card card;
    card.setCables(wiring.names());
    if (state.range(0)) {
        card.setFault({Card::FaultKind::Short, 0, 1, 0, 2});
    }
    for (auto _ : state) {
        check::CardCheck run(card, {0x300, wiring, 0});
        benchmark::DoNotOptimize(run.run().verdict);
    }
}

} // namespace

BENCHMARK(checkOnTheSimulatedCard)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    for (const char* list : {check::kDefaultWiring, "A-B", "A-C", "B-C", "CL-CH"}) {
        report(list, false);
        report(list, true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
