#include "driver/privilege.h"

#ifdef __linux__
#include "capabilities/raw_io.h"

#include <pthread.h>
#include <sys/auxv.h>

#include <cstdlib>
#endif
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#define KORVIX_HAS_PORT_IO 1
#endif

#include <cstring>
#include <utility>

namespace driver {

namespace {

#ifdef __linux__
extern "C" void childGivesPortsBack() {
    givePortsBack();
}

class ProcessSteps final : public StartSteps {
public:
    bool secureMode() override { return getauxval(AT_SECURE) != 0; }
    void clearToolkitEnvironment() override { driver::clearToolkitEnvironment(); }
    bool rawIoPermitted() override { return capabilities::rawIoPermitted(); }
    bool raiseRawIo() override { return capabilities::raiseRawIo(); }
    void givePortsBackInChildren() override {
        // Port access is inherited by fork and kept across execve: a helper a library or
        // the toolkit starts must not take it along. Only fork runs these handlers;
        // posix_spawn, vfork and a bare clone do not.
        static const bool registered = pthread_atfork(nullptr, nullptr, &childGivesPortsBack) == 0;
        (void)registered;
    }
    bool dropAll() override { return capabilities::dropAll(); }
};
#endif

} // namespace

bool mayWantRealCard(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        for (const char* word : {"--simulated", "--help", "-h", "--version"}) {
            if (std::strcmp(argv[i], word) == 0) {
                return false;
            }
        }
    }
    return true;
}

ProgramStart startProgram(int argc, char* argv[], StartSteps& steps,
                          std::unique_ptr<RealCard> card) {
    ProgramStart start;
    start.card = std::move(card);
    if (steps.secureMode()) {
        steps.clearToolkitEnvironment();
    }
    if (steps.rawIoPermitted() && mayWantRealCard(argc, argv)) {
        if (const card::Refusal refused = start.card->claim()) {
            start.card->refuseForGood(refused);
        } else if (steps.raiseRawIo()) {
            steps.givePortsBackInChildren();
            start.grantAtStart = start.card->library().load();
            if (start.grantAtStart) {
                start.card->noteClaimsAtLoad();
            }
        }
        if (!start.grantAtStart) {
            start.card->release(); // nothing granted: the lock waits for the first card access
        }
    }
    if (!steps.dropAll()) {
        start.card->release();
        start.grantAtStart = false;
        start.refused = card::Refusal::because(
            "the program's capabilities could not be given up, so it does not start: it must "
            "never run the toolkit with the power to reach I/O ports.");
    }
    return start;
}

#ifdef __linux__
ProgramStart startProgram(int argc, char* argv[]) {
    ProcessSteps steps;
    return startProgram(argc, argv, steps, std::make_unique<RealCard>());
}

void clearToolkitEnvironment() {
    // Each names code to load (a folder of plugins, a module, a driver) or picks a module
    // among those installed; the loader's secure mode knows none of them.
    static constexpr const char* kLoaders[] = {"QT_PLUGIN_PATH",
                                               "QT_QPA_PLATFORM_PLUGIN_PATH",
                                               "QT_QPA_GENERIC_PLUGINS",
                                               "QT_QPA_PLATFORMTHEME",
                                               "QT_IM_MODULE",
                                               "QT_IM_MODULES",
                                               "QT_STYLE_OVERRIDE",
                                               "QT_XCB_GL_INTEGRATION",
                                               "GTK_MODULES",
                                               "GTK3_MODULES",
                                               "GTK_PATH",
                                               "GTK_IM_MODULE",
                                               "GTK_IM_MODULE_FILE",
                                               "GTK_EXE_PREFIX",
                                               "GIO_MODULE_DIR",
                                               "GIO_EXTRA_MODULES",
                                               "GIO_USE_VFS",
                                               "GSETTINGS_BACKEND",
                                               "GDK_PIXBUF_MODULEDIR",
                                               "GDK_PIXBUF_MODULE_FILE",
                                               "LIBGL_DRIVERS_PATH",
                                               "__EGL_VENDOR_LIBRARY_DIRS",
                                               "__EGL_VENDOR_LIBRARY_FILENAMES",
                                               "__GLX_VENDOR_LIBRARY_NAME",
                                               "GBM_BACKENDS_PATH",
                                               "VK_ICD_FILENAMES",
                                               "VK_DRIVER_FILES",
                                               "VK_ADD_DRIVER_FILES",
                                               "VK_LAYER_PATH",
                                               "VK_ADD_LAYER_PATH",
                                               "VK_INSTANCE_LAYERS",
                                               "LIBVA_DRIVERS_PATH",
                                               "LIBVA_DRIVER_NAME",
                                               "VDPAU_DRIVER_PATH",
                                               "GST_PLUGIN_PATH",
                                               "GST_PLUGIN_SYSTEM_PATH"};
    for (const char* name : kLoaders) {
        unsetenv(name);
    }
    // Without an address the bus library would start dbus-launch and a bus daemon, which
    // outlive the program; "disabled:" is an address no connection is made to.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}
#else
ProgramStart startProgram(int, char*[]) {
    ProgramStart start;
    start.card = std::make_unique<RealCard>();
    return start;
}

void clearToolkitEnvironment() {}
#endif

void givePortsBack() {
#ifdef KORVIX_HAS_PORT_IO
    // Turning access off is allowed to anyone; the whole range, whatever a library asked for.
    ioperm(0, 65536, 0);
    iopl(0);
#endif
}

} // namespace driver
