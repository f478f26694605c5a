// A library that lacks In8255, as a broken or foreign library would.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int16_t Out8255(std::int16_t, std::int16_t) {
    return 0;
}
