#pragma once

#include "app/command_line.h"

#include <memory>

namespace platform {
class LibraryDriver;
}

// The headless Card Check: runs it, prints the table, writes the files asked for and
// returns the exit code. library was made (and perhaps loaded) at start.
int runCheckCommand(const CheckCommand& command, std::unique_ptr<platform::LibraryDriver> library,
                    int argc, char* argv[]);
