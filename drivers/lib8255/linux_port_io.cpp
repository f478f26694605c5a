#include "lib8255/linux_port_io.h"

#include <cerrno>
#include <fstream>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KORVIX_HAS_PORT_IO 1
#else
#define KORVIX_HAS_PORT_IO 0
#endif

namespace lib8255 {
namespace {

struct Capabilities {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};

    bool get() { return syscall(SYS_capget, &header, data) == 0; }
    bool set() { return syscall(SYS_capset, &header, data) == 0; }
};

constexpr unsigned kRawIoBit = 1u << CAP_SYS_RAWIO; // CAP_SYS_RAWIO is 17: first word

} // namespace

bool LinuxPortIo::hasPortInstructions() const {
    return KORVIX_HAS_PORT_IO;
}

std::string LinuxPortIo::architecture() const {
    utsname name{};
    return uname(&name) == 0 ? name.machine : "unknown";
}

int LinuxPortIo::requestPorts(unsigned first, unsigned count) {
#if KORVIX_HAS_PORT_IO
    return ioperm(first, count, 1) == 0 ? 0 : errno;
#else
    (void)first;
    (void)count;
    return ENOSYS;
#endif
}

void LinuxPortIo::out(unsigned port, std::uint8_t value) {
#if KORVIX_HAS_PORT_IO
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
    Capabilities caps;
    return caps.get() && (caps.data[0].effective & kRawIoBit);
}

void LinuxPortIo::dropRawIoCapability() {
    Capabilities caps;
    if (caps.get()) {
        caps.data[0].effective &= ~kRawIoBit;
        caps.data[0].permitted &= ~kRawIoBit;
        caps.data[0].inheritable &= ~kRawIoBit;
        caps.set();
    }
}

std::string LinuxPortIo::lockdownMode() const {
    // "none [integrity] confidentiality": the bracketed word is the mode in force.
    std::ifstream file("/sys/kernel/security/lockdown");
    std::string line;
    std::getline(file, line);
    const auto open = line.find('[');
    const auto close = line.find(']', open);
    return open == std::string::npos || close == std::string::npos
               ? std::string{}
               : line.substr(open + 1, close - open - 1);
}

} // namespace lib8255
