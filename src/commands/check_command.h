#pragma once

#include "commands/command_line.h"

#include <memory>

namespace driver {
class RealCard;
}

// The headless Card Check: runs it, prints the table, writes the files asked for and
// returns the exit code. realCard was made (and perhaps taken) at start.
int runCheckCommand(const CheckCommand& command, std::unique_ptr<driver::RealCard> realCard);
