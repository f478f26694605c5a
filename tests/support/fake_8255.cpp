// A stand-in driver library for the binding's tests: four registers in memory, and
// hooks the tests reach through dlsym to script it and look inside.
#include <cstdint>

#if defined(_WIN32)
// Exported through a .def file, under the names a given test needs.
#define FAKE_EXPORT extern "C"
#define FAKE_CALL __stdcall
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#define FAKE_CALL
#endif

namespace {
std::int16_t registers[4] = {0, 0, 0, 0};
std::int16_t status = 0;
std::int16_t lastPort = 0;
int calls = 0;
const char* failure = "";
} // namespace

FAKE_EXPORT std::int16_t FAKE_CALL Out8255(std::int16_t port, std::int16_t value) {
    ++calls;
    lastPort = port;
    if (port >= 0x300 && port <= 0x303) {
        registers[port - 0x300] = static_cast<std::int16_t>(value & 0xFF);
    }
    return status;
}

FAKE_EXPORT std::int16_t FAKE_CALL In8255(std::int16_t port) {
    ++calls;
    lastPort = port;
    return port >= 0x300 && port <= 0x303 ? registers[port - 0x300] : -1;
}

#ifndef FAKE_WITHOUT_ERROR_TEXT
FAKE_EXPORT const char* FAKE_CALL Last8255Error() {
    return failure;
}
#endif

FAKE_EXPORT int FakeCalls() {
    return calls;
}
FAKE_EXPORT std::int16_t FakeLastPort() {
    return lastPort;
}
FAKE_EXPORT void FakeFail(std::int16_t newStatus, const char* text) {
    status = newStatus;
    failure = text;
}
