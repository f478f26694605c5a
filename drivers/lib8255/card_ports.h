#pragma once

#include "lib8255/port_io.h"

#include <cstdint>
#include <string>

namespace lib8255 {

// The library's rules: only the card's window 0x300..0x322 is ever asked for or
// touched; the kernel is asked once, when the library is loaded by a thread that holds
// CAP_SYS_RAWIO in force, or else at the first call; the capability that allows it is
// dropped right after; every failure is kept in words for Last8255Error.
class CardPorts {
public:
    static constexpr unsigned kFirstPort = 0x300;
    static constexpr unsigned kLastPort = 0x322;
    static constexpr std::int16_t kFailure = -1;

    explicit CardPorts(PortIo& io)
        : io_(io) {}

    // At load: asks for the ports now if the capability is in force, so a program can
    // take its grant and give up the capability before it starts its toolkit.
    void askIfPrivileged();

    std::int16_t write(std::int16_t port, std::int16_t value);
    std::int16_t read(std::int16_t port);
    const std::string& lastError() const { return lastError_; }

private:
    bool ready(std::int16_t port);
    bool grant();

    PortIo& io_;
    bool asked_ = false;
    bool granted_ = false;
    std::string grantError_;
    std::string lastError_;
};

} // namespace lib8255
