#pragma once

#include "commands/command_line.h"

#include <memory>

namespace driver {
class LibraryDriver;
}

// The headless Input Monitor: prints one line per edge until the duration is over or
// Ctrl+C or SIGTERM comes, then writes the files asked for. Returns the exit code.
int runMonitorCommand(const MonitorCommand& command,
                      std::unique_ptr<driver::LibraryDriver> library);
