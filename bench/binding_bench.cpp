// One Out8255 call: straight into the library function, through the binding, through
// the program's whole stack (window guard, fallback, binding), and
// into the simulated card. With a trivial library the difference is the binding's own
// cost; with one that takes a port cycle (1 us) the ratio is what a card would see.
#include "card/guarded_driver.h"
#include "driver/fallback_driver.h"
#include "driver/library_driver.h"
#include "simulated_card/simulated_card.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

namespace {

using OutFn = std::int16_t (*)(std::int16_t, std::int16_t);

// The handle is not closed, so the returned pointer stays valid for the rest of the run. Null
// stands both for a library that would not load and for one without Out8255, so a caller has a
// single test to make.
OutFn direct(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<OutFn>(dlsym(library, "Out8255")) : nullptr;
}

void directCall(benchmark::State& state, const char* path) {
    const OutFn out = direct(path);
    if (!out) {
        state.SkipWithError("library not found");
        return;
    }
    std::int16_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(out(0x300, value++));
    }
}

void throughBinding(benchmark::State& state, const char* path) {
    driver::LibraryDriver driver(path);
    if (!driver.load()) {
        state.SkipWithError("library not found");
        return;
    }
    card::PortDriver& binding = driver;
    std::int16_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(binding.Out8255(0x300, value++));
    }
}

// The layers are built from the inside out and, being locals, are destroyed in the opposite order,
// so no wrapper outlives the driver beneath it.
void throughProgramStack(benchmark::State& state, const char* path) {
    driver::LibraryDriver library(path);
    simulated::SimulatedCard simulated;
    driver::FallbackDriver fallback(library, simulated, nullptr);
    card::GuardedDriver guarded(fallback, nullptr);
    card::PortDriver& stack = guarded;
    // One call goes through before usingSimulated() is asked, so the answer reflects a call that
    // was really made. It also keeps the first call's work out of the timed loop.
    stack.Out8255(0x303, 0x80);
    // Without this test the simulated card could answer for a missing library, and its time would
    // be printed under the library's name.
    if (fallback.usingSimulated()) {
        state.SkipWithError("library not found");
        return;
    }
    std::int16_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stack.Out8255(0x300, value++));
    }
}

void simulatedDirect(benchmark::State& state) {
    simulated::SimulatedCard card;
    std::int16_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(card.Out8255(0x300, value++));
    }
}

void simulatedThroughProgramStack(benchmark::State& state) {
    // No library is expected under this name, which leaves the fallback the simulated card; the
    // loop then times the same wrappers as throughProgramStack.
    driver::LibraryDriver library("libno-such-8255.so");
    simulated::SimulatedCard simulated;
    driver::FallbackDriver fallback(library, simulated, nullptr);
    card::GuardedDriver guarded(fallback, nullptr);
    card::PortDriver& stack = guarded;
    std::int16_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stack.Out8255(0x300, value++));
    }
}

} // namespace

// The second argument ends the printed name, as in directCall/trivial; the third is the path
// handed to the function. For one library, throughBinding less directCall is the binding's cost,
// and throughProgramStack less throughBinding is what the guard and the fallback add.
BENCHMARK_CAPTURE(directCall, trivial, KORVIX_TRIVIAL_LIBRARY);
BENCHMARK_CAPTURE(throughBinding, trivial, KORVIX_TRIVIAL_LIBRARY);
BENCHMARK_CAPTURE(throughProgramStack, trivial, KORVIX_TRIVIAL_LIBRARY);
BENCHMARK_CAPTURE(directCall, port_cycle, KORVIX_PORT_CYCLE_LIBRARY);
BENCHMARK_CAPTURE(throughBinding, port_cycle, KORVIX_PORT_CYCLE_LIBRARY);
BENCHMARK_CAPTURE(throughProgramStack, port_cycle, KORVIX_PORT_CYCLE_LIBRARY);
BENCHMARK(simulatedDirect);
BENCHMARK(simulatedThroughProgramStack);

BENCHMARK_MAIN();
