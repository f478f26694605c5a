#pragma once

#include "lib8255/port_io.h"

namespace lib8255 {

// The real thing: ioperm and in/out instructions on x86, capabilities through
// libcap-ng, the lockdown mode from securityfs, the claimed ranges from /proc/ioports.
class LinuxPortIo final : public PortIo {
public:
    bool hasPortInstructions() const override;
    std::string architecture() const override;
    int requestPorts(unsigned first, unsigned count) override;
    void out(unsigned port, std::uint8_t value) override;
    std::uint8_t in(unsigned port) override;
    bool hasRawIoCapability() const override;
    void dropRawIoCapability() override;
    std::string lockdownMode() const override;
    std::string ioports() const override;
};

} // namespace lib8255
