/*
 * Carries out port access with ioperm, inb and outb on x86, and reads the kernel's state from its
 * text files. On other processors the same methods compile without port instructions, and a
 * request for ports fails with ENOSYS.
 */
#include "lib8255/linux_port_io.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "capabilities/raw_io.h"

#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KORVIX_HAS_PORT_IO 1
#else
#define KORVIX_HAS_PORT_IO 0
#endif

namespace lib8255 {
bool LinuxPortIo::hasPortInstructions() const {
    return KORVIX_HAS_PORT_IO;
}

std::string LinuxPortIo::architecture() const {
    utsname name{};
    return uname(&name) == 0 ? name.machine : "unknown";
}

int LinuxPortIo::requestPorts(unsigned first, unsigned count) {
#if KORVIX_HAS_PORT_IO
    // ioperm acts on the calling thread; threads already running gain nothing from it.
    return ioperm(first, count, 1) == 0 ? 0 : errno;
#else
    (void)first;
    (void)count;
    return ENOSYS;
#endif
}

void LinuxPortIo::out(unsigned port, std::uint8_t value) {
#if KORVIX_HAS_PORT_IO
    // outb takes the value first, then the port. Without a grant the instruction faults and the
    // process gets SIGSEGV.
    outb(value, static_cast<unsigned short>(port));
#else
    (void)port;
    (void)value;
#endif
}

std::uint8_t LinuxPortIo::in(unsigned port) {
#if KORVIX_HAS_PORT_IO
    return inb(static_cast<unsigned short>(port));
#else
    (void)port;
    return 0xFF;
#endif
}

bool LinuxPortIo::hasRawIoCapability() const {
    return capabilities::rawIoEffective();
}

void LinuxPortIo::dropRawIoCapability() {
    capabilities::dropRawIo();
}

std::string LinuxPortIo::lockdownMode() const {
    // "none [integrity] confidentiality": the bracketed word is the mode in force.
    std::ifstream file("/sys/kernel/security/lockdown");
    std::string line;
    std::getline(file, line);
    // In "none [integrity] confidentiality" the brackets are at 5 and 15, so 9 characters from 6
    // are taken. A file that cannot be read leaves the line empty, and the result too.
    const auto open = line.find('[');
    const auto close = line.find(']', open);
    return open == std::string::npos || close == std::string::npos
               ? std::string{}
               : line.substr(open + 1, close - open - 1);
}

std::string LinuxPortIo::ioports() const {
    std::ifstream file("/proc/ioports");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace lib8255
