// A driver library for the benchmarks that run the whole tester on a card: the four
// registers in memory, an output port reading back its latch. Touches no port.
#include <cstdint>

#define MEMORY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::int16_t registers[4] = {};
}

MEMORY_EXPORT std::int16_t Out8255(std::int16_t port, std::int16_t value) {
    if (port >= 0x300 && port <= 0x303) {
        registers[port - 0x300] = static_cast<std::int16_t>(value & 0xFF);
    }
    return 0;
}

MEMORY_EXPORT std::int16_t In8255(std::int16_t port) {
    return port >= 0x300 && port <= 0x302 ? registers[port - 0x300] : 0xFF;
}
