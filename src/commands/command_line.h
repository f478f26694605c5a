#pragma once

#include "card/address.h"
#include "card/plug.h"
#include "check/card_check.h"
#include "monitor/trigger.h"
#include "simulated_card/simulated_card.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The windows: the main window, or the Card Check or the Input Monitor alone.
struct WindowCommand {
    enum class Window { Main, Check, Monitor };
    Window window = Window::Main;
    bool simulated = false;
};

// The headless Card Check: `check` and its options.
struct CheckCommand {
    std::int16_t base = card::kFirstBase;
    // The plug chosen; nothing for auto, the plug the probe finds.
    std::optional<card::Plug> wiring = *card::Plug::parse(card::kDefaultPlug);
    std::string serial;
    std::string operatorName;
    std::string json;   // a path, or "-" for standard output; empty: none
    std::string report; // a path with a report format's ending; empty: none
    std::string junit;  // a path, or "-"; empty: none
    int settleMicroseconds = check::kDefaultSettleMicroseconds;
    int repeat = 1;
    // A folder every run's PDF report and JSON are filed in, under names of their own.
    std::string reportDir;
    bool simulated = false;
    std::vector<simulated::SimulatedCard::Fault> faults;
    // The plug fitted on the simulated card; nothing: the plug chosen (the usual one with
    // auto).
    std::optional<card::Plug> fitted;

    // The plug on the simulated card: --fitted, else the plug chosen, else the usual one.
    card::Plug fittedPlug() const;
};

// The headless Input Monitor: `monitor` and its options.
struct MonitorCommand {
    std::int16_t base = card::kFirstBase;
    std::array<bool, 3> sampledPorts{true, true, true}; // the ports --inputs names: A, B, C
    int periodUs = 1000;
    // 0: until Ctrl+C or SIGTERM. With a trigger, the time captured after it.
    double durationSeconds = 0;
    std::string vcd;
    std::string csv;
    std::optional<monitor::Trigger> trigger;
    std::int64_t preUs = 0; // with a trigger: kept from before it
    bool single = false;    // with a trigger: one capture, then done
    bool realtime = false;  // a real-time scheduling class for the sampling thread
    bool simulated = false;
    int squareLine = -1; // simulated card only: a square wave on this line
    int squarePeriodUs = 0;
};

// What the command line asks for: the windows, a help text, the version, or a headless
// command; anything else is an error that says what was wrong.
struct CommandLine {
    enum class Action { Run, Help, Version, Error, Check, Monitor };
    // Whose help: the whole program's, or one subcommand's.
    enum class Topic { Program, Check, Monitor };

    Action action = Action::Run;
    Topic help = Topic::Program;
    WindowCommand windows;
    CheckCommand check;
    MonitorCommand monitor;
    std::string error;

    // True when a real card is asked for, through the driver library.
    bool wantsRealCard() const;
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);
// The help for topic, naming the program as program.
std::string helpText(const std::string& program, CommandLine::Topic topic);
// The synopsis alone: one line per way to start the program, as the help begins with it
// and the man page shows it.
std::string synopsisText(const std::string& program);

// The check's exit codes.
inline constexpr int kExitPassed = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotTested = 3;
// The monitor's: done, or the card could not be reached.
inline constexpr int kExitDone = 0;
inline constexpr int kExitUnreachable = 3;
// Either's, when a file asked for could not be written whole.
inline constexpr int kExitNotWritten = 3;
