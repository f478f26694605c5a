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

// A program holding the capability loads us before it starts any thread, and gives it
// up as soon as we return; the ports are asked for now, while it can.
__attribute__((constructor)) void askAtLoad() {
    card().askIfPrivileged();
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
