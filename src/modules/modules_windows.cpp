/*
 * Finds the running program's folder, names DLLs and looks up a function in one through the Win32
 * loader, with failures returned as an empty folder or a refusal.
 */
#include "modules/platform.h"

#include <windows.h>

#include <string>

namespace modules::platform {

bool secureMode() {
    // So folder() goes by the program's own place, and uses the compiled-in folder only when
    // programFolder() is empty.
    return false;
}

std::string programFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path too long for the buffer is cut and reported as MAX_PATH, so that length is no usable
    // name.
    if (length == 0 || length == MAX_PATH) {
        return {};
    }
    const std::string program(path, length);
    const auto slash = program.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

std::string fileName(const std::string& name) {
    return name + ".dll";
}

card::OrRefused<void*> load(const std::string& path, const char* symbol) {
    // The flag has the DLL's own dependencies searched for in the DLL's folder instead of the
    // program's.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        return card::Refusal::because("Windows error " + std::to_string(GetLastError()));
    }
    FARPROC address = GetProcAddress(module, symbol);
    if (!address) {
        return card::Refusal::because(std::string("it has no ") + symbol);
    }
    return reinterpret_cast<void*>(address);
}

} // namespace modules::platform
