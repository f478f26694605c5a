#pragma once

#include <windows.h>

namespace win32_app {

// Libraries are looked for in the program's folder and the system folder only, for the
// program's own and for those they load in turn; where Windows 7 lacks the call
// (KB2533623), at least the current folder is taken out of the search.
inline void searchSafeFoldersOnly() {
    SetDllDirectoryW(L"");
    using SetDefaultFn = BOOL(WINAPI*)(DWORD);
    if (const auto setDefault = reinterpret_cast<SetDefaultFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")))) {
        setDefault(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
}

} // namespace win32_app
