#pragma once

#include "commands/command_line.h"

#include <memory>

namespace driver {
class LibraryDriver;
}

// The headless Card Check: runs it, prints the table, writes the files asked for and
// returns the exit code. library was made (and perhaps loaded) at start.
int runCheckCommand(const CheckCommand& command, std::unique_ptr<driver::LibraryDriver> library,
                    int argc, char* argv[]);
