#include "driver/library_driver.h"

#include "driver/readable.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#ifdef _WIN32
#include "driver/windows_text.h"

#include <windows.h>

#include <string>
#else
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>
#endif

namespace driver {
namespace {

#ifdef _WIN32
std::wstring programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/"));
}

std::wstring systemFolder() {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring{};
}

std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : std::wstring{};
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    return (message.empty() ? std::string("Windows error") : utf8(message)) + " (error " +
           std::to_string(code) + ")";
}

// The machine a PE file was built for, from its COFF header; 0 when the file is not one.
WORD peMachine(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const auto readAt = [file](LONG offset, void* into, DWORD size) {
        DWORD got = 0;
        return SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
               ReadFile(file, into, size, &got, nullptr) && got == size;
    };
    WORD machine = 0;
    IMAGE_DOS_HEADER dos{};
    DWORD signature = 0;
    if (readAt(0, &dos, sizeof dos) && dos.e_magic == IMAGE_DOS_SIGNATURE && dos.e_lfanew > 0 &&
        readAt(dos.e_lfanew, &signature, sizeof signature) && signature == IMAGE_NT_SIGNATURE) {
        IMAGE_FILE_HEADER header{};
        if (readAt(dos.e_lfanew + LONG(sizeof signature), &header, sizeof header)) {
            machine = header.Machine;
        }
    }
    CloseHandle(file);
    return machine;
}

const char* machineName(WORD machine) {
    switch (machine) {
    case IMAGE_FILE_MACHINE_AMD64:
        return "a 64-bit library (x64)";
    case 0xAA64: // IMAGE_FILE_MACHINE_ARM64
        return "a 64-bit library (ARM64)";
    case IMAGE_FILE_MACHINE_IA64:
        return "a 64-bit library (Itanium)";
    default:
        return nullptr;
    }
}

// Why a library that exists could not be loaded, in words: a 64-bit build of the vendor's
// library is the usual mistake, and the loader's own text for it says nothing of bits.
std::string whyNotLoaded(const std::wstring& path, DWORD code) {
    if (const char* kind = machineName(peMachine(path))) {
        return utf8(path) + " is " + kind +
               "; this 32-bit program can only load the 32-bit (x86) build of the vendor's "
               "library";
    }
    return utf8(path) + ": " + systemMessage(code);
}

bool isBareName(const std::string& name) {
    return name.find_first_of("\\/:") == std::string::npos;
}

// A bare name is looked for in the program's folder and in the system folder only, never
// in the current folder or along PATH: a library planted beside a document the user
// opened from must not load. Where the loader lacks the restricted search (Windows 7
// without KB2533623), the two full paths are tried instead.
void* openLibrary(const std::string& name, std::string& error) {
    const std::wstring wideName = wide(name);
    if (!isBareName(name)) {
        HMODULE module = LoadLibraryExW(wideName.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) {
            error = whyNotLoaded(wideName, GetLastError());
        }
        return reinterpret_cast<void*>(module);
    }
    const std::wstring folders[] = {programFolder(), systemFolder()};
    HMODULE module =
        LoadLibraryExW(wideName.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    DWORD code = module ? 0 : GetLastError();
    if (!module && code == ERROR_INVALID_PARAMETER) {
        for (const std::wstring& folder : folders) {
            module = LoadLibraryExW((folder + L"\\" + wideName).c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH);
            code = module ? 0 : GetLastError();
            if (module || code != ERROR_MOD_NOT_FOUND) {
                break;
            }
        }
    }
    if (module) {
        return reinterpret_cast<void*>(module);
    }
    for (const std::wstring& folder : folders) {
        const std::wstring path = folder + L"\\" + wideName;
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            error = whyNotLoaded(path, code);
            return nullptr;
        }
    }
    error = "it is neither in the program's folder (" + utf8(folders[0]) +
            ") nor in the system folder (" + utf8(folders[1]) + ")";
    return nullptr;
}
void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}
std::string loadedPath(void* handle) {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length =
        GetModuleFileNameW(static_cast<HMODULE>(handle), path.data(), DWORD(path.size()));
    path.resize(length);
    return utf8(path);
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

// The loader maps a library's segments from the file as its program headers place them;
// one that reaches past the file's end (a copy cut short) is a SIGBUS inside dlopen the
// moment the loader touches it. So before dlopen, each header's part of the file must be
// there. Only an ELF file of this program's class is looked at: anything else the loader
// refuses in words of its own.
std::optional<std::string> cutShort(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt; // dlopen says why
    }
    struct stat file {};
    ElfW(Ehdr) header{};
    std::optional<std::string> why;
    const auto readAt = [fd](void* into, std::size_t size, off_t offset) {
        return pread(fd, into, size, offset) == static_cast<ssize_t>(size);
    };
    const auto shortBy = [&](std::uint64_t reach) {
        return path + " is cut short: " + std::to_string(file.st_size) +
               " bytes, where its program headers reach byte " + std::to_string(reach) +
               "; it is not a whole library";
    };
    if (fstat(fd, &file) == 0 && readAt(header.e_ident, EI_NIDENT, 0) &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)) {
        const auto size = static_cast<std::uint64_t>(file.st_size);
        const bool whole = readAt(&header, sizeof header, 0);
        const std::uint64_t table =
            std::uint64_t(header.e_phoff) + std::uint64_t(header.e_phnum) * sizeof(ElfW(Phdr));
        if (!whole) {
            why = shortBy(sizeof header);
        } else if (header.e_phentsize != sizeof(ElfW(Phdr)) || table > size) {
            why = shortBy(table);
        } else {
            for (unsigned i = 0; i < header.e_phnum && !why; ++i) {
                ElfW(Phdr) segment{};
                if (!readAt(&segment, sizeof segment,
                            off_t(header.e_phoff + i * sizeof(ElfW(Phdr))))) {
                    why = shortBy(table);
                } else if (std::uint64_t end = std::uint64_t(segment.p_offset) + segment.p_filesz;
                           segment.p_filesz > 0 && (end > size || end < segment.p_offset)) {
                    why = shortBy(end);
                }
            }
        }
    }
    close(fd);
    return why;
}

void* openLibrary(const std::string& name, std::string& error) {
    const std::string path = regularFile(name, error);
    if (path.empty()) {
        if (error.empty()) {
            error = "it cannot be read";
        }
        return nullptr;
    }
    if (std::optional<std::string> whyNot = cutShort(path)) {
        error = *whyNot;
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
    // The library's own words go to terminals and labels: whatever bytes it hands back.
    const char* text = error_ ? error_() : nullptr;
    return text ? readableText(text, kReadableFailureLimit) : "";
}

} // namespace driver
