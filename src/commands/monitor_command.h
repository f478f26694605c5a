#pragma once

#include "commands/command_line.h"

#include <memory>

namespace driver {
class RealCard;
}

// The headless Input Monitor: prints one line per edge, and writes the files asked for as
// it goes, until the duration is over, a signal comes or standard output's reader goes
// away; the files are then ended. Returns the exit code. realCard was made (and perhaps
// taken) at start.
int runMonitorCommand(const MonitorCommand& command, std::unique_ptr<driver::RealCard> realCard);
