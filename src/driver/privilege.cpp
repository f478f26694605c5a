#include "driver/privilege.h"

#ifdef __linux__
#include "capabilities/raw_io.h"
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

} // namespace driver
