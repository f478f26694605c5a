// A driver library whose calls take about one ISA port cycle (1 us), the physical floor
// a real card imposes, so the binding's cost can be set against it. Touches no port.
#include <chrono>
#include <cstdint>

#define CYCLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::int16_t latch = 0;

void portCycle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(1000);
    while (std::chrono::steady_clock::now() < until) {
    }
}

} // namespace

CYCLE_EXPORT std::int16_t Out8255(std::int16_t, std::int16_t value) {
    portCycle();
    latch = value;
    return 0;
}

CYCLE_EXPORT std::int16_t In8255(std::int16_t) {
    portCycle();
    return latch & 0xFF;
}
