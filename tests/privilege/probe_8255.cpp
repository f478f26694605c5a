// A stand-in lib8255.so that touches no port. To the file named by KORVIX_PROBE_REPORT it
// writes, as it is loaded, where it was loaded from and whether CAP_SYS_RAWIO was in force,
// and, as a vendor's library would, asks the kernel for the card's ports then (ioperm; no
// port is ever read or written). At its first call it writes what the environment says
// of the toolkit's plugins and the session bus, and starts a helper program (fork, then
// exec), as a library or a plugin may.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cap-ng.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define PROBE_HAS_PORT_IO 1
#endif

namespace {

// Appends one line, formatted as printf does, to the report.
__attribute__((format(printf, 1, 2))) void report(const char* format, ...) {
    const char* path = std::getenv("KORVIX_PROBE_REPORT");
    FILE* file = path ? std::fopen(path, "a") : nullptr;
    if (!file) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fclose(file);
}

__attribute__((constructor)) void reportLoad() {
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&reportLoad), &self);
    const bool effective =
        capng_get_caps_process() == 0 && capng_have_capability(CAPNG_EFFECTIVE, CAP_SYS_RAWIO);
    report("driver loaded from %s: effective=%d\n", self.dli_fname ? self.dli_fname : "?",
           effective ? 1 : 0);
#ifdef PROBE_HAS_PORT_IO
    if (effective) {
        const int granted = ioperm(0x300, 0x23, 1) == 0 ? 0 : errno;
        report("ports asked for at load: %s\n", granted == 0 ? "granted" : std::strerror(granted));
    }
#endif
}

void firstCall() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    for (const char* name :
         {"QT_PLUGIN_PATH", "QT_QPA_GENERIC_PLUGINS", "DBUS_SESSION_BUS_ADDRESS"}) {
        const char* value = std::getenv(name);
        report("environment %s: %s\n", name, value ? value : "(unset)");
    }
    const pid_t helper = fork();
    if (helper == 0) {
        execl("/bin/true", "true", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (helper > 0) {
        waitpid(helper, &status, 0);
    }
    report("helper started: %s\n", helper > 0 ? "yes" : "no");
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::int16_t Out8255(std::int16_t, std::int16_t) {
    firstCall();
    return 0;
}

extern "C" __attribute__((visibility("default"))) std::int16_t In8255(std::int16_t) {
    firstCall();
    return 0xFF;
}
