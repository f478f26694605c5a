// A driver library for the end-to-end test: the card's four registers in memory, every
// call appended to the file named by KORVIX_RECORD_FILE. Port C reads 0F on its pins
// while it is an input. It touches no I/O port. On Windows it is the 32-bit 8255.dll
// the end-to-end test puts beside the installed program, exporting both namings. For the
// tests of a program asked to end: KORVIX_RECORD_DELAY_US makes every call take that long,
// and the call written as KORVIX_RECORD_HANG ("out 0x300") never returns, as a driver
// that hangs. KORVIX_RECORD_LOOPBACK=1 fits the usual loopback plug (A-B, CL-CH): an input
// reads what its partner drives, high where nothing drives it, so a check runs to its end.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(_WIN32)
#define RECORDER_EXPORT extern "C" // through recording_8255.def
#define RECORDER_CALL __stdcall
#else
#define RECORDER_EXPORT extern "C" __attribute__((visibility("default")))
#define RECORDER_CALL
#endif

namespace {

std::int16_t registers[4] = {0, 0, 0, 0};
std::int16_t control = 0x9B;

void record(const char* kind, std::int16_t port, std::int16_t value) {
    const char* path = std::getenv("KORVIX_RECORD_FILE");
    if (FILE* file = path ? std::fopen(path, "ab") : nullptr) {
        std::fprintf(file, "%s 0x%03X %d\n", kind, static_cast<unsigned>(port) & 0xFFFFu, value);
        std::fclose(file);
    }
}

// Before a call: its delay, or for ever for the call that hangs.
void pace(const char* kind, std::int16_t port) {
    if (const char* hang = std::getenv("KORVIX_RECORD_HANG")) {
        char call[32];
        std::snprintf(call, sizeof call, "%s 0x%03X", kind, static_cast<unsigned>(port) & 0xFFFFu);
        if (std::strcmp(hang, call) == 0) {
            record("hang", port, 0);
            for (;;) {
                std::this_thread::sleep_for(std::chrono::hours(1));
            }
        }
    }
    if (const char* delay = std::getenv("KORVIX_RECORD_DELAY_US")) {
        std::this_thread::sleep_for(std::chrono::microseconds(std::atoi(delay)));
    }
}

} // namespace

RECORDER_EXPORT std::int16_t RECORDER_CALL Out8255(std::int16_t port, std::int16_t value) {
    pace("out", port);
    record("out", port, value);
    if (port == 0x303 && (value & 0x80)) {
        control = static_cast<std::int16_t>(value & 0xFF);
        registers[0] = registers[1] = registers[2] = 0;
    } else if (port >= 0x300 && port <= 0x302) {
        registers[port - 0x300] = static_cast<std::int16_t>(value & 0xFF);
    }
    return 0;
}

// What a port's pins read through the loopback plug: an output its latch, an input its
// partner's latch when that drives, else the pull-ups.
std::int16_t throughPlug(std::int16_t port) {
    const bool aIn = control & 0x10;
    const bool bIn = control & 0x02;
    const bool lowIn = control & 0x01;
    const bool highIn = control & 0x08;
    const int c = registers[2];
    switch (port) {
    case 0x300:
        return !aIn ? registers[0] : !bIn ? registers[1] : 0xFF;
    case 0x301:
        return !bIn ? registers[1] : !aIn ? registers[0] : 0xFF;
    case 0x302: {
        const int low = !lowIn ? c & 0x0F : !highIn ? (c >> 4) & 0x0F : 0x0F;
        const int high = !highIn ? (c >> 4) & 0x0F : !lowIn ? c & 0x0F : 0x0F;
        return static_cast<std::int16_t>(high << 4 | low);
    }
    default:
        return 0xFF;
    }
}

RECORDER_EXPORT std::int16_t RECORDER_CALL In8255(std::int16_t port) {
    pace("in", port);
    std::int16_t value = 0xFF;
    if (const char* loopback = std::getenv("KORVIX_RECORD_LOOPBACK");
        loopback && std::strcmp(loopback, "1") == 0) {
        value = throughPlug(port);
    } else if (port == 0x302 && (control & 0x09) == 0x09) {
        value = 0x0F;
    } else if (port >= 0x300 && port <= 0x302) {
        value = registers[port - 0x300];
    }
    record("in", port, value);
    return value;
}
