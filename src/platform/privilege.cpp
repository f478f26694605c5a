/*
 * Edits the calling thread's capability sets by direct system calls, and wraps a port driver so
 * that raw port access is effective during its first call alone. Lowering at start clears the
 * effective sets but leaves the permitted ones, from which raiseRawIo() can take the capability
 * back until dropRawIo() removes it there too.
 */
#include "platform/privilege.h"

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef __linux__
namespace {

// Version 3 of the interface splits each 64-bit set over two 32-bit words, hence the array; pid 0
// in the header means the calling thread.
struct Capabilities {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    bool get() { return syscall(SYS_capget, &header, data) == 0; }
    void set() { syscall(SYS_capset, &header, data); }
};

constexpr unsigned kRawIoBit = 1u << CAP_SYS_RAWIO;

} // namespace

void lowerPrivilegeAtStart() {
    Capabilities caps;
    if (caps.get()) {
        for (auto& word : caps.data) {
            word.effective = 0;
        }
        caps.set();
    }
}

void raiseRawIo() {
    Capabilities caps;
    if (caps.get() && (caps.data[0].permitted & kRawIoBit)) {
        caps.data[0].effective |= kRawIoBit;
        caps.set();
    }
}

void dropRawIo() {
    Capabilities caps;
    if (caps.get()) {
        caps.data[0].effective &= ~kRawIoBit;
        caps.data[0].permitted &= ~kRawIoBit;
        caps.data[0].inheritable &= ~kRawIoBit;
        caps.set();
    }
}
#else
void lowerPrivilegeAtStart() {}
void raiseRawIo() {}
void dropRawIo() {}
#endif

template <typename Call> std::int16_t FirstCallPrivilege::first(Call call) {
    if (done_) {
        return call();
    }
    // Set before the call, so the first call uses up the privilege whatever it returns.
    done_ = true;
    raiseRawIo();
    const std::int16_t result = call();
    dropRawIo();
    return result;
}

std::int16_t FirstCallPrivilege::Out8255(std::int16_t port, std::int16_t value) {
    return first([&] { return inner_.Out8255(port, value); });
}

std::int16_t FirstCallPrivilege::In8255(std::int16_t port) {
    return first([&] { return inner_.In8255(port); });
}

} // namespace platform
