/*
 * Answers the loader's questions from Linux itself: the secure flag from the auxiliary vector, the
 * program's path from /proc, and a function's address from the dynamic linker. A path that cannot
 * be told comes back empty, and a failed load as a refusal with its reason.
 */
#include "modules/platform.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace modules::platform {

bool secureMode() {
    return getauxval(AT_SECURE) != 0;
}

std::string programFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return {};
    }
    // readlink writes no terminating zero, so the string takes its end from the returned length.
    const std::string program(path, std::size_t(length));
    const auto slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

std::string fileName(const std::string& name) {
    return "lib" + name + ".so";
}

card::OrRefused<void*> load(const std::string& path, const char* symbol) {
    // dlopen would wait on a FIFO and map whatever a device gives it.
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) {
        return card::Refusal::because(std::strerror(errno));
    }
    if (!S_ISREG(file.st_mode)) {
        return card::Refusal::because("it is not a regular file");
    }
    // RTLD_NOW makes an unresolved function fail here, where it can be refused with a reason,
    // rather than at its first call; RTLD_LOCAL keeps the module's symbols from resolving those of
    // libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        return card::Refusal::because(reason ? reason : "unknown reason");
    }
    void* address = dlsym(handle, symbol);
    if (!address) {
        return card::Refusal::because(std::string("it has no ") + symbol);
    }
    return address;
}

} // namespace modules::platform
