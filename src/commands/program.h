#pragma once

#include "commands/window_start.h"
#include "driver/privilege.h"

#include <functional>

// How the windows are run: from their module (the program), or linked in.
using WindowRunner = std::function<int(WindowStart&)>;

// The whole program after its privileged start (driver::startProgram, first in main):
// reads the command line, answers --help and --version, runs a headless command, or hands
// over to the windows. Nothing of Qt is loaded here; the windows' module loads it.
int runProgram(int argc, char* argv[], driver::ProgramStart start, const WindowRunner& windows,
               std::function<void(QWidget&)> afterShow = {});

// The windows from their module, loaded now from where the program's modules are.
int runWindowsModule(WindowStart& start);
