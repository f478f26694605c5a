// The address parser over every text of up to three printable characters, and the
// encodings, for the record.
#include "card/address.h"
#include "card/encoding.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The characters 0x20 to 0x7E number 95, so the list holds 1 + 95 + 9,025 + 857,375 = 866,496
// texts, the empty one included.
std::vector<std::u16string> allTexts() {
    std::vector<std::u16string> texts{u""};
    for (char16_t a = 0x20; a < 0x7F; ++a) {
        texts.push_back({a});
        for (char16_t b = 0x20; b < 0x7F; ++b) {
            texts.push_back({a, b});
            for (char16_t c = 0x20; c < 0x7F; ++c) {
                texts.push_back({a, b, c});
            }
        }
    }
    return texts;
}

void parseEveryText(benchmark::State& state) {
    // Built ahead of the loop, so that making the strings is not timed.
    const std::vector<std::u16string> texts = allTexts();
    for (auto _ : state) {
        int accepted = 0;
        for (const auto& text : texts) {
            // Adds 1 for an accepted text and 0 for a refused one; handing the sum to
            // DoNotOptimize keeps the parsing from being dropped as unused.
            accepted += card::parseBaseAddress(text).has_value();
        }
        benchmark::DoNotOptimize(accepted);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void counterToPortByte(benchmark::State& state) {
    std::int16_t step = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(card::portByte(card::counterLeds(step)));
        // Keeps the step within 0 to 255: after 255, 256 & 0xFF gives 0.
        step = static_cast<std::int16_t>((step + 1) & 0xFF);
    }
}

void controlWord(benchmark::State& state) {
    card::ControlWordBits bits;
    bits.ModeSetFlag = 1;
    for (auto _ : state) {
        // Flips one bit each time, so the encoder does not see the same input twice running.
        bits.PaIn ^= 1;
        benchmark::DoNotOptimize(card::controlWord(bits));
    }
}

} // namespace

BENCHMARK(parseEveryText)->Unit(benchmark::kMillisecond);
BENCHMARK(counterToPortByte);
BENCHMARK(controlWord);

BENCHMARK_MAIN();
