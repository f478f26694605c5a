// A library that lacks In8255, as a broken or foreign library would.
#include <cstdint>

#if defined(_WIN32)
extern "C" __declspec(dllexport) std::int16_t __stdcall Out8255(std::int16_t, std::int16_t) {
#else
extern "C" __attribute__((visibility("default"))) std::int16_t Out8255(std::int16_t, std::int16_t) {
#endif
    return 0;
}
