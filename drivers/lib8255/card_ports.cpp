/*
 * Lets the card's ports be written and read only after two checks made in order: the port lies in
 * the window, and the kernel has granted that window. The grant is sought once and its outcome
 * kept, so later calls only look it up. The reason for a refused grant is stored apart from the
 * last error, because an out-of-window call overwrites the latter.
 */
#include "lib8255/card_ports.h"

#include "card/hex_text.h"
#include "driver/kernel_claims.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace lib8255 {

using card::hexAddress;

namespace {

// The first range of /proc/ioports that a kernel driver holds over [first, last], as
// "0310-0317 : comedi". Only the innermost entries count: an outer one is a bus's window
// ("PCI Bus 0000:00") around them, and "pnp" entries are what the firmware reserves. A
// kernel hides the addresses from a reader without CAP_SYS_ADMIN (every range then
// reads 0000-0000), and such a table tells nothing.
std::string claimOverlapping(const std::string& table, unsigned first, unsigned last) {
    struct Entry {
        std::size_t depth;
        unsigned from;
        unsigned to;
        std::string name;
        std::string line;
    };
    std::vector<Entry> entries;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned from = 0;
        unsigned to = 0;
        char name[128] = {};
        const std::size_t depth = line.find_first_not_of(' ');
        // Blank lines, and lines that do not parse as a range and a name, are skipped; the
        // indentation is kept as the depth.
        if (depth != std::string::npos &&
            std::sscanf(line.c_str(), " %x-%x : %127[^\n]", &from, &to, name) == 3) {
            entries.push_back({depth, from, to, name, line.substr(depth)});
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // Nested ranges follow their parent with deeper indentation, so an entry is innermost when
        // the next is no deeper. With "0000-0cf7 : PCI Bus 0000:00" above an indented "0310-0317 :
        // comedi", the first is passed over and the second returned, as 0x310 <= 0x322 and 0x317
        // >= 0x300.
        const bool innermost = i + 1 == entries.size() || entries[i + 1].depth <= e.depth;
        if (innermost && !(e.from == 0 && e.to == 0) && e.from <= last && e.to >= first &&
            e.name.rfind("pnp ", 0) != 0 && e.name.rfind("PCI Bus", 0) != 0) {
            return e.line;
        }
    }
    return {};
}

} // namespace

bool CardPorts::grant() {
    if (asked_) {
        return granted_;
    }
    // Set before any check, so a refusal is as final as a grant; each way out below drops the
    // capability.
    asked_ = true;
    if (!io_.hasPortInstructions()) {
        io_.dropRawIoCapability();
        grantError_ = "This machine (" + io_.architecture() +
                      ") has no I/O port instructions; 8255 cards need an x86 PC.";
        return false;
    }
    const std::string table = io_.ioports();
    const bool claimsRead = driver::claimsShown(table);
    if (const std::string claim = claimOverlapping(table, kFirstPort, kLastPort); !claim.empty()) {
        io_.dropRawIoCapability();
        grantError_ = "The kernel has given ports of the card's window " + hexAddress(kFirstPort) +
                      "-" + hexAddress(kLastPort) + " to a driver of its own (" + claim +
                      " in /proc/ioports); they are left alone. Unload that driver first.";
        return false;
    }
    // Read before the drop below, since the EPERM message depends on what was held at the request.
    const bool hadCapability = io_.hasRawIoCapability();
    // Both ends count: 0x322 - 0x300 + 1 = 35 ports.
    const int error = io_.requestPorts(kFirstPort, kLastPort - kFirstPort + 1);
    // The ports stay granted; the power to ask for more goes now.
    io_.dropRawIoCapability();
    if (error == 0) {
        granted_ = true;
        if (!claimsRead) {
            // Nothing failed, but what was not checked is said where the driver's words are.
            lastError_ = "The card's ports were granted; the " +
                         std::string(driver::kClaimsUnreadable) + ".";
        }
        return true;
    }
    const std::string lockdown = io_.lockdownMode();
    // Tested before the missing capability: both give EPERM, but setcap would not help under
    // lockdown.
    if (error == EPERM && (lockdown == "integrity" || lockdown == "confidentiality")) {
        grantError_ = "The kernel is locked down (" + lockdown +
                      " mode, as under Secure Boot) and refuses port access even to root.";
    } else if (error == EPERM && !hadCapability) {
        grantError_ = "The program may not use I/O ports: it lacks the CAP_SYS_RAWIO "
                      "capability. Grant it once with: sudo setcap cap_sys_rawio+p "
                      "$(command -v korvix-card-tester)";
    } else if (error == ENOSYS) {
        grantError_ = "This kernel has no support for I/O port permissions (ioperm), so "
                      "the card's ports cannot be reached.";
    } else {
        grantError_ = "The kernel refused the card's ports " + hexAddress(kFirstPort) + "-" +
                      hexAddress(kLastPort) + ": " + std::strerror(error) + ".";
    }
    return false;
}

void CardPorts::askIfPrivileged() {
    // Without the capability asked_ stays false, leaving the one request to the first read or
    // write.
    if (!asked_ && io_.hasRawIoCapability()) {
        grant();
    }
}

bool CardPorts::ready(std::int16_t port) {
    // Checked before grant(), so a stray port does not use up the one request. Ports from 0x8000
    // up arrive as negative numbers and fail the first comparison.
    if (port < static_cast<std::int16_t>(kFirstPort) ||
        port > static_cast<std::int16_t>(kLastPort)) {
        lastError_ = "Port " + hexAddress(port) + " is outside the card's window " +
                     hexAddress(kFirstPort) + "-" + hexAddress(kLastPort) + " and was not touched.";
        return false;
    }
    if (!grant()) {
        lastError_ = grantError_;
        return false;
    }
    return true;
}

std::int16_t CardPorts::write(std::int16_t port, std::int16_t value) {
    if (!ready(port)) {
        return kFailure;
    }
    // Only the low byte goes out: 0x1FF writes 0xFF.
    io_.out(static_cast<unsigned>(port), static_cast<std::uint8_t>(value & 0xFF));
    return 0;
}

std::int16_t CardPorts::read(std::int16_t port) {
    if (!ready(port)) {
        return kFailure;
    }
    // The byte widens to 0..255, so a read of 0xFF gives 255 and cannot be taken for kFailure, -1.
    return io_.in(static_cast<unsigned>(port));
}

} // namespace lib8255
