#pragma once

#include <functional>

namespace driver {

// Port access on Linux needs CAP_SYS_RAWIO, which the installed program may be granted
// as a file capability. It must be gone before the toolkit starts: Qt loads plugins
// named by the environment, and every thread it starts inherits the sets of the thread
// that started it. So, first thing in the program, while it is the only thread: where
// the capability is permitted it is put in force for whilePrivileged alone (which loads
// the driver library; ours asks for the card's ports as it loads), and then every
// capability is given up for good, with no-new-privileges set. Returns true when
// whilePrivileged ran. Elsewhere than on Linux it only says false.
bool startUnprivileged(const std::function<void()>& whilePrivileged);

// Gives back every I/O port the kernel granted the calling thread (ioperm off for all of
// them, and the I/O privilege level down to 0), which needs no privilege. Threads started
// earlier keep what they inherited until they end. Elsewhere than on x86 Linux it does
// nothing.
void givePortsBack();

} // namespace driver
