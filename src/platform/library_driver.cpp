/*
 * Loads a shared library by name on the first port access and forwards reads and writes to two
 * functions looked up in it. Out8255 and In8255 both go through load(), which makes one attempt
 * and keeps its outcome. Either both function pointers are set and the library stays open until
 * destruction, or both are null and loadError_ holds the reason that lastFailure() returns.
 */
#include "platform/library_driver.h"

#include <cstdint>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform {
namespace {

#ifdef _WIN32
void* openLibrary(const std::string& name, std::string& error) {
    HMODULE module = LoadLibraryA(name.c_str());
    if (!module) {
        error = "Windows error " + std::to_string(GetLastError());
    }
    return reinterpret_cast<void*>(module);
}
void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}
#else
void* openLibrary(const std::string& name, std::string& error) {
    // RTLD_NOW resolves the library's own undefined functions here, so a missing one fails the
    // load with a reason instead of ending the program at a later call.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = reason ? reason : "unknown reason";
    }
    return handle;
}
void* findSymbol(void* handle, const char* name) {
    return dlsym(handle, name);
}
void closeLibrary(void* handle) {
    dlclose(handle);
}
#endif

template <typename Fn> Fn asFunction(void* address) {
    // Object and function pointers share a representation on every platform we build for.
    return reinterpret_cast<Fn>(reinterpret_cast<std::uintptr_t>(address));
}

} // namespace

LibraryDriver::LibraryDriver(std::string name)
    : name_(std::move(name)) {}

LibraryDriver::~LibraryDriver() {
    if (handle_) {
        closeLibrary(handle_);
    }
}

// Needs an open handle_. The decorated form is the 32-bit stdcall one, where the number after @ is
// the bytes of arguments: two of 4 bytes each give @8.
void* LibraryDriver::symbol(const char* plain, const char* decorated) const {
    void* address = findSymbol(handle_, plain);
    return address ? address : findSymbol(handle_, decorated);
}

bool LibraryDriver::load() {
    // A failed attempt is not repeated: both pointers are still null, so later calls return false
    // at once.
    if (tried_) {
        return out_ && in_;
    }
    tried_ = true;
    std::string reason;
    handle_ = openLibrary(name_, reason);
    if (!handle_) {
        loadError_ = name_ + " could not be loaded: " + reason;
        return false;
    }
    out_ = asFunction<OutFn>(symbol("Out8255", "_Out8255@8"));
    in_ = asFunction<InFn>(symbol("In8255", "_In8255@4"));
    error_ = asFunction<ErrorFn>(symbol("Last8255Error", "_Last8255Error@0"));
    if (!out_ || !in_) {
        loadError_ = name_ + " was found but does not export " +
                     (out_  ? "In8255"
                      : in_ ? "Out8255"
                            : "Out8255 and In8255");
        // Cleared before the library closes, so no call can go into unloaded code and the
        // destructor does not close it twice.
        out_ = nullptr;
        in_ = nullptr;
        closeLibrary(handle_);
        handle_ = nullptr;
        return false;
    }
    return true;
}

std::int16_t LibraryDriver::Out8255(std::int16_t port, std::int16_t value) {
    return load() ? out_(port, value) : kNotLoaded;
}

std::int16_t LibraryDriver::In8255(std::int16_t port) {
    return load() ? in_(port) : kNotLoaded;
}

std::string LibraryDriver::lastFailure() const {
    // Tested before error_, which may still hold an address in a library that load() has closed.
    if (!out_) {
        return loadError_;
    }
    const char* text = error_ ? error_() : nullptr;
    return text ? text : "";
}

} // namespace platform
