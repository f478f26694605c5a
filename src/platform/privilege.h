#pragma once

#include "card/port_driver.h"

namespace platform {

// Port access on Linux needs CAP_SYS_RAWIO, which the installed program may hold as a
// file capability. It is lowered out of the effective set at start, so the toolkit and
// the windows never run with it, raised only around the driver library's loading and
// first call, in which the library asks the kernel for the card's ports, and then
// dropped for good. Elsewhere these do nothing.
void lowerPrivilegeAtStart();
void raiseRawIo();
void dropRawIo();

// Holds the capability for the first call through it, and never again.
class FirstCallPrivilege final : public card::PortDriver {
public:
    explicit FirstCallPrivilege(card::PortDriver& inner)
        : inner_(inner) {}

    std::int16_t Out8255(std::int16_t port, std::int16_t value) override;
    std::int16_t In8255(std::int16_t port) override;
    std::string lastFailure() const override { return inner_.lastFailure(); }

private:
    template <typename Call> std::int16_t first(Call call);

    card::PortDriver& inner_;
    bool done_ = false;
};

} // namespace platform
