#include "commands/program.h"

#include "commands/check_command.h"
#include "commands/monitor_command.h"
#include "files/output.h"
#include "modules/modules.h"
#include "shutdown/shutdown.h"
#include "version/version.h"

#include <cstdio>
#include <utility>

namespace {

constexpr const char* kProgram = "korvix-card-tester";
// A start that could not give up the port capability.
constexpr int kExitRefusedStart = 3;

int say(const std::string& text, int code) {
    std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
    return code;
}

} // namespace

int runProgram(int argc, char* argv[], driver::ProgramStart start, const ProgramSeams& seams) {
    if (start.refused) {
        return say(start.refused.reason(), kExitRefusedStart);
    }
    // Read once the capabilities are gone, and before any toolkit starts, so --help and
    // --version need no display. With the port capability the card was taken at start
    // (the lock, then the library); without it, at the first card access.
    CommandLine line = parseCommandLine({argv + 1, argv + argc});
    if (line.action != CommandLine::Action::Error && seams.refusal) {
        if (std::string why = seams.refusal(line); !why.empty()) {
            line.action = CommandLine::Action::Error;
            line.error = std::move(why);
        }
    }
    // Every ending signal ends a run by its own path, from here on.
    shutdown::install();
    std::unique_ptr<driver::RealCard> realCard = std::move(start.card);
    if (!line.wantsRealCard()) {
        realCard->release(); // taken at start for a command line that turned out not to want it
    }
    switch (line.action) {
    case CommandLine::Action::Help:
        if (const card::Refusal refused =
                files::print(helpText(kProgram, line.help) + seams.helpNote)) {
            return say(refused.reason(), kExitNotWritten);
        }
        return 0;
    case CommandLine::Action::Version:
        if (const card::Refusal refused =
                files::print(std::string(version::kProgramAndNumber) + "\n")) {
            return say(refused.reason(), kExitNotWritten);
        }
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, line.error.c_str(), kProgram);
        return kExitUsage;
    case CommandLine::Action::Check:
        return runCheckCommand(line.check, std::move(realCard));
    case CommandLine::Action::Monitor:
        return runMonitorCommand(line.monitor, std::move(realCard));
    case CommandLine::Action::Run:
        break;
    }
    WindowStart windowStart{line.windows, std::move(realCard), start.grantAtStart, seams.afterShow};
    return seams.windows(windowStart);
}

int runProgram(int argc, char* argv[], driver::ProgramStart start, const WindowRunner& windows,
               std::function<void(QWidget&)> afterShow) {
    return runProgram(
        argc, argv, std::move(start),
        ProgramSeams{
            .windows = windows, .afterShow = std::move(afterShow), .helpNote = {}, .refusal = {}});
}

int runWindowsModule(WindowStart& start) {
    const card::OrRefused<void*> entry = modules::entry(modules::kWindows, kWindowsEntry);
    if (!entry) {
        return say("the windows could not be opened: " + entry.refusal().reason(), 1);
    }
    return reinterpret_cast<WindowsEntry>(*entry)(&start);
}
