// The exports of lib8255.so, as the card tester and any other program expect them.
#include "lib8255/card_ports.h"
#include "lib8255/linux_port_io.h"

#include <cstdint>

#define KORVIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

lib8255::CardPorts& card() {
    static lib8255::LinuxPortIo io;
    static lib8255::CardPorts ports(io);
    return ports;
}

} // namespace

KORVIX_EXPORT std::int16_t Out8255(std::int16_t port, std::int16_t value) {
    return card().write(port, value);
}

KORVIX_EXPORT std::int16_t In8255(std::int16_t port) {
    return card().read(port);
}

KORVIX_EXPORT const char* Last8255Error() {
    return card().lastError().c_str();
}
