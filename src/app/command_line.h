#pragma once

#include <string>
#include <vector>

// What the command line asks for. Only --simulated, --help and --version are read;
// anything else is an error that says what was wrong.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    bool simulated = false;
    std::string error;
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);
std::string usageText(const std::string& program);
