#pragma once

#include <cstdint>
#include <string>

namespace lib8255 {

// What the library needs of the kernel and the processor. The real one issues port
// instructions; the tests' one is a port space in memory, so no test ever touches a
// real I/O port.
class PortIo {
public:
    PortIo() = default;
    virtual ~PortIo() = default;
    PortIo(const PortIo&) = delete;
    PortIo& operator=(const PortIo&) = delete;

    // False where there are no port instructions (not an x86 machine).
    virtual bool hasPortInstructions() const = 0;
    // The machine's name for its architecture, for messages.
    virtual std::string architecture() const = 0;
    // Asks the kernel for the ports [first, first + count): 0, or an errno value.
    virtual int requestPorts(unsigned first, unsigned count) = 0;
    virtual void out(unsigned port, std::uint8_t value) = 0;
    virtual std::uint8_t in(unsigned port) = 0;
    // Whether CAP_SYS_RAWIO is in the effective set now.
    virtual bool hasRawIoCapability() const = 0;
    // Removes CAP_SYS_RAWIO from the effective and permitted sets for good.
    virtual void dropRawIoCapability() = 0;
    // The kernel's lockdown mode ("none", "integrity", "confidentiality"), or empty.
    virtual std::string lockdownMode() const = 0;
    // The kernel's table of claimed port ranges, as /proc/ioports gives it.
    virtual std::string ioports() const = 0;
};

} // namespace lib8255
