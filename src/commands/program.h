#pragma once

#include "commands/window_start.h"
#include "driver/privilege.h"

#include <functional>
#include <string>

// How the windows are run: from their module (the program), linked in, or by starting
// another program (Windows' console program starts the GUI one).
using WindowRunner = std::function<int(WindowStart&)>;

// What one platform's program brings to the one entry; the rest is the same everywhere.
struct ProgramSeams {
    WindowRunner windows;
    // Runs once the first window has been asked to show; the start-up benchmark uses it.
    std::function<void(QWidget&)> afterShow;
    // Said after the help: what this build lacks.
    std::string helpNote;
    // Why this build cannot carry out a command line that is otherwise right, said as a
    // usage error; empty when it can.
    std::function<std::string(const CommandLine&)> refusal;
};

// The whole program after its privileged start (driver::startProgram, first in main):
// a refused start ends it; else it reads the command line, answers --help and --version,
// runs a headless command, or hands over to the windows. Nothing of Qt is loaded here;
// the windows' module loads it.
int runProgram(int argc, char* argv[], driver::ProgramStart start, const ProgramSeams& seams);
int runProgram(int argc, char* argv[], driver::ProgramStart start, const WindowRunner& windows,
               std::function<void(QWidget&)> afterShow = {});

// The windows from their module, loaded now from where the program's modules are.
int runWindowsModule(WindowStart& start);
