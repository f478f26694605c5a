#include "driver/privilege.h"

#ifdef __linux__
#include "capabilities/raw_io.h"
#endif
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#define KORVIX_HAS_PORT_IO 1
#endif

namespace driver {

#ifdef __linux__
bool startUnprivileged(const std::function<void()>& whilePrivileged) {
    const bool privileged = capabilities::raiseRawIo();
    if (privileged && whilePrivileged) {
        whilePrivileged();
    }
    capabilities::dropAll();
    return privileged;
}
#else
bool startUnprivileged(const std::function<void()>&) {
    return false;
}
#endif

void givePortsBack() {
#ifdef KORVIX_HAS_PORT_IO
    // Turning access off is allowed to anyone; the whole range, whatever a library asked for.
    ioperm(0, 65536, 0);
    iopl(0);
#endif
}

} // namespace driver
