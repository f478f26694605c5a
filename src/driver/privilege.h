#pragma once

#include "card/refusal.h"
#include "driver/real_card.h"

#include <memory>

namespace driver {

// What the program's start leaves it.
struct ProgramStart {
    // The capabilities could not be given up: the program must not go on.
    card::Refusal refused;
    // The real card: its lock taken and its library loaded, when the start did that.
    std::unique_ptr<RealCard> card;
    // The library was loaded with the port capability in force, which is gone now.
    bool grantAtStart = false;
};

// The steps of the start that act on the process, apart so that a test can follow them.
class StartSteps {
public:
    StartSteps() = default;
    virtual ~StartSteps() = default;
    StartSteps(const StartSteps&) = delete;
    StartSteps& operator=(const StartSteps&) = delete;

    // Whether the loader runs in secure mode (AT_SECURE): a file capability was granted.
    virtual bool secureMode() = 0;
    // Removes what would make the toolkit load code or start programs; see
    // clearToolkitEnvironment.
    virtual void clearToolkitEnvironment() = 0;
    virtual bool rawIoPermitted() = 0;
    // Puts CAP_SYS_RAWIO in force; true when it now is.
    virtual bool raiseRawIo() = 0;
    // From now on every child made by fork gives the ports back as it starts.
    virtual void givePortsBackInChildren() = 0;
    // Gives up every capability for good, with no-new-privileges; true when none is left.
    virtual bool dropAll() = 0;
};

// First thing in main, while the program is its only thread, before the command line is
// read and before the toolkit starts (Qt loads plugins the environment names, and every
// thread it starts inherits the sets of the thread that started it):
//   - in secure mode, the toolkit's plugin and module variables are removed and no session
//     bus can be started;
//   - where CAP_SYS_RAWIO is permitted and the command line may want the real card, the
//     card's lock is taken first, and only then is the capability put in force to load the
//     driver library (ours asks the kernel for the card's ports as it loads): a tester the
//     lock refuses never gets them, and that refusal stands for the whole run;
//   - every capability is then given up for good, with no-new-privileges set. Where that
//     fails the start is refused, and the program must end.
// Elsewhere than on Linux it only makes the real card's binding.
ProgramStart startProgram(int argc, char* argv[]);
ProgramStart startProgram(int argc, char* argv[], StartSteps& steps,
                          std::unique_ptr<RealCard> card);

// Whether the command line may want the real card: not when it asks for the simulated
// card, help or the version. Read word by word, before the command line proper is parsed.
bool mayWantRealCard(int argc, char* argv[]);

// In secure mode: unsets every variable that names code for the toolkit and the libraries
// under it to load (QT_PLUGIN_PATH, QT_QPA_GENERIC_PLUGINS, QT_QPA_PLATFORM_PLUGIN_PATH,
// QT_IM_MODULE, GTK_MODULES, GIO_MODULE_DIR, LIBGL_DRIVERS_PATH and the like), and sets
// DBUS_SESSION_BUS_ADDRESS to "disabled:" where it is unset, so that no bus daemon is
// started on the program's behalf.
void clearToolkitEnvironment();

// Gives back every I/O port the kernel granted the calling thread (ioperm off for all of
// them, and the I/O privilege level down to 0), which needs no privilege. Other threads
// keep what they inherited until they end. Elsewhere than on x86 Linux it does nothing.
void givePortsBack();

} // namespace driver
