#pragma once

#include "app/command_line.h"
#include "check/wiring.h"
#include "platform/simulated_card.h"

#include <memory>

namespace platform {
class LibraryDriver;
}

// The headless Card Check: runs it, prints the table, writes the files asked for and
// returns the exit code. library was made (and perhaps loaded) at start.
int runCheckCommand(const CheckCommand& command, std::unique_ptr<platform::LibraryDriver> library,
                    int argc, char* argv[]);

// The simulated card's cables for a plug wired as given.
std::vector<platform::SimulatedCard::Cable> simulatedPlug(const check::Wiring& wiring);
