#pragma once

#include "commands/command_line.h"

#include <memory>

namespace driver {
class RealCard;
}

// The headless Input Monitor: prints one line per edge until the duration is over or
// Ctrl+C or SIGTERM comes, then writes the files asked for. Returns the exit code.
// realCard was made (and perhaps taken) at start.
int runMonitorCommand(const MonitorCommand& command, std::unique_ptr<driver::RealCard> realCard);
