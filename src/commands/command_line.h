#pragma once

#include "card/address.h"
#include "check/wiring.h"
#include "simulated_card/simulated_card.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The headless Card Check: `check` and its options.
struct CheckCommand {
    std::int16_t base = card::kFirstBase;
    std::string wiring = check::kDefaultWiring;
    std::string serial;
    std::string operatorName;
    std::string json;   // a path, or "-" for standard output; empty: none
    std::string report; // a path ending .pdf or .html; empty: none
    std::string junit;
    int settleMicroseconds = 100;
    bool simulated = false;
    std::vector<simulated::SimulatedCard::Fault> faults;
};

// The headless Input Monitor: `monitor` and its options.
struct MonitorCommand {
    std::int16_t base = card::kFirstBase;
    std::array<bool, 3> inputs{true, true, true};
    int periodUs = 1000;
    double durationSeconds = 0; // 0: until Ctrl+C or SIGTERM
    std::string vcd;
    std::string csv;
    bool simulated = false;
    int squareLine = -1; // simulated card only: a square wave on this line
    int squarePeriodUs = 0;
};

// What the command line asks for: the tester's windows (--simulated, --check), help,
// the version, or the headless Card Check; anything else is an error that says what
// was wrong.
struct CommandLine {
    enum class Action { Run, Help, Version, Error, Check, Monitor };
    Action action = Action::Run;
    bool simulated = false;
    bool openCheck = false;   // open the Card Check window instead of the main window
    bool openMonitor = false; // open the Input Monitor window instead of the main window
    CheckCommand check;
    MonitorCommand monitor;
    std::string error;
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);
std::string usageText(const std::string& program);

// The check's exit codes.
inline constexpr int kExitPassed = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotTested = 3;
