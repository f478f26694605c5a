#pragma once

#include <cstdint>
#include <string>

namespace card {

// Everything the program asks of the card: the driver library's two calls.
// The library binding, the simulated card and the tests' recording driver all sit
// behind this, and the windows see nothing else.
class PortDriver {
public:
    PortDriver() = default;
    virtual ~PortDriver() = default;
    PortDriver(const PortDriver&) = delete;
    PortDriver& operator=(const PortDriver&) = delete;

    // Writes the low byte of value to the register at port; a negative status is a failure.
    virtual std::int16_t Out8255(std::int16_t port, std::int16_t value) = 0;
    // Reads the register at port: 0..255, anything else is a failure.
    virtual std::int16_t In8255(std::int16_t port) = 0;

    // Why the last call failed, in words, where the driver can say; empty otherwise.
    virtual std::string lastFailure() const { return {}; }
};

} // namespace card
