#pragma once

// What finding and loading a module needs of the system, one implementation for each:
// POSIX (modules_posix.cpp) and Windows (modules_windows.cpp).

#include "card/refusal.h"

#include <string>

namespace modules::platform {

// Whether the program runs in secure mode: started with a file capability (AT_SECURE).
bool secureMode();
// The folder of the running program, from the system; empty where it cannot be told.
std::string programFolder();
// The file name of module name: "lib<name>.so", "<name>.dll".
std::string fileName(const std::string& name);
// Loads the file (a regular file only) and finds symbol in it; refused with why.
card::OrRefused<void*> load(const std::string& path, const char* symbol);

} // namespace modules::platform
