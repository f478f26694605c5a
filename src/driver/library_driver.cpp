#include "driver/library_driver.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>
#endif

namespace driver {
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
std::string loadedPath(void* handle) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(handle), path, MAX_PATH);
    return std::string(path, length);
}
#else
// The folders the loader searches for a bare name on the program's behalf, in its order:
// LD_LIBRARY_PATH (outside secure mode), the program's RUNPATH, the system's folders.
std::vector<std::string> searchFolders() {
    std::vector<std::string> folders;
    void* self = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    Dl_serinfo size{};
    if (!self || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0) {
        return folders;
    }
    std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
    info->dls_size = size.dls_size;
    info->dls_cnt = size.dls_cnt;
    if (dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
        for (unsigned i = 0; i < info->dls_cnt; ++i) {
            folders.emplace_back(info->dls_serpath[i].dls_name);
        }
    }
    return folders;
}

// dlopen waits for ever on a FIFO and maps whatever a device gives it, so only a regular
// file is opened: the first one the loader's own search would find. Where none of its
// folders holds the name, the loader's cache of system libraries answers.
std::string regularFile(const std::string& name, std::string& error) {
    const auto check = [&error](const std::string& path) {
        struct stat file {};
        if (stat(path.c_str(), &file) != 0) {
            return errno == ENOENT ? 0 : -1;
        }
        if (!S_ISREG(file.st_mode)) {
            error = path + " is not a regular file";
            return -1;
        }
        return 1;
    };
    if (name.find('/') != std::string::npos) {
        return check(name) < 0 ? std::string{} : name;
    }
    for (const std::string& folder : searchFolders()) {
        const std::string path =
            folder.empty() || folder.back() == '/' ? folder + name : folder + '/' + name;
        const int found = check(path);
        if (found != 0) {
            return found > 0 ? path : std::string{};
        }
    }
    return name;
}

void* openLibrary(const std::string& name, std::string& error) {
    const std::string path = regularFile(name, error);
    if (path.empty()) {
        if (error.empty()) {
            error = "it cannot be read";
        }
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
std::string loadedPath(void* handle) {
    link_map* map = nullptr;
    return dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name ? map->l_name : "";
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

void* LibraryDriver::symbol(const char* plain, const char* decorated) const {
    void* address = findSymbol(handle_, plain);
    return address ? address : findSymbol(handle_, decorated);
}

bool LibraryDriver::load() {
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

std::string LibraryDriver::path() const {
    return handle_ && out_ ? loadedPath(handle_) : std::string{};
}

std::string LibraryDriver::lastFailure() const {
    if (!out_) {
        return loadError_;
    }
    const char* text = error_ ? error_() : nullptr;
    return text ? text : "";
}

} // namespace driver
