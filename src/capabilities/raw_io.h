#pragma once

// CAP_SYS_RAWIO lets a process ask the kernel for I/O ports. Capabilities belong to a
// thread, not to the process: each call here acts on the calling thread, and threads
// started later inherit its sets, which is why the program gives them up before it
// starts any thread.

#include <cap-ng.h>
#include <linux/capability.h>
#include <sys/prctl.h>

namespace capabilities {

inline bool rawIoIn(capng_type_t set) {
    return capng_get_caps_process() == 0 && capng_have_capability(set, CAP_SYS_RAWIO) != 0;
}

// May the calling thread raise it (the file capability granted it)?
inline bool rawIoPermitted() {
    return rawIoIn(CAPNG_PERMITTED);
}

// Is it in force now?
inline bool rawIoEffective() {
    return rawIoIn(CAPNG_EFFECTIVE);
}

// Puts it in force, where it is permitted; true when it now is.
inline bool raiseRawIo() {
    if (!rawIoPermitted()) {
        return false;
    }
    capng_update(CAPNG_ADD, CAPNG_EFFECTIVE, CAP_SYS_RAWIO);
    return capng_apply(CAPNG_SELECT_CAPS) == 0 && rawIoEffective();
}

// Removes it from every set of the calling thread, for good.
inline void dropRawIo() {
    if (capng_get_caps_process() != 0) {
        return;
    }
    capng_update(CAPNG_DROP,
                 static_cast<capng_type_t>(CAPNG_EFFECTIVE | CAPNG_PERMITTED | CAPNG_INHERITABLE),
                 CAP_SYS_RAWIO);
    capng_apply(CAPNG_SELECT_CAPS);
}

// Gives up every capability of the calling thread: effective, permitted, inheritable and
// ambient, the bounding set too where the thread may change it, and sets no-new-privileges
// so that nothing executed later can gain one back. True when no capability is left and
// no-new-privileges is set; a thread that had none, and may not even call capset, is fine.
inline bool dropAll() {
    if (capng_get_caps_process() != 0) {
        return false;
    }
    capng_clear(CAPNG_SELECT_ALL);
    // The bounding set first: dropping from it needs CAP_SETPCAP, which goes next.
    capng_apply(CAPNG_SELECT_BOUNDS);
    capng_apply(CAPNG_SELECT_AMBIENT);
    capng_apply(CAPNG_SELECT_CAPS);
    const bool noNewPrivileges = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
    return noNewPrivileges && capng_get_caps_process() == 0 &&
           capng_have_capabilities(CAPNG_SELECT_CAPS) == CAPNG_NONE;
}

} // namespace capabilities
