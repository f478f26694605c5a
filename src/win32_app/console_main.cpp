// korvix-card-tester.com: the console program beside korvix-card-tester.exe. cmd.exe runs
// a .com before an .exe of the same name, so `korvix-card-tester check ...` typed at a
// prompt runs the headless commands here, with their output, exit codes and Ctrl+C,
// while a GUI program would leave cmd.exe waiting for nothing; started for the windows
// (no subcommand), it starts the .exe beside it with the same arguments and returns.
// The command line is the one program's (runProgram); only what Windows needs is here.
#include "commands/program.h"
#include "driver/privilege.h"
#include "driver/windows_text.h"
#include "win32_app/safe_search.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Set once the command has left the card as it must (all input) and returned.
HANDLE commandDone = nullptr;

// Ctrl+C and Ctrl+Break reach the commands as SIGINT, through the C runtime. Closing the
// console, logging off or shutting down would end the process as soon as this returns,
// in the middle of a check: so the command is told as by Ctrl+C, and given the few
// seconds Windows allows to leave the card all-input and write its files.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        std::raise(SIGINT);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        std::raise(SIGINT);
        WaitForSingleObject(commandDone, 4500);
        return TRUE;
    default:
        return FALSE;
    }
}

bool endsWith(const std::string& text, const char* ending) {
    const std::string tail(ending);
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The windows are the .exe's: started with the same arguments, not waited for.
int startWindows(int argc, wchar_t** argv) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program(self, length);
    program = program.substr(0, program.find_last_of(L'.')) + L".exe";
    std::wstring line = L"\"" + program + L"\"";
    for (int i = 1; i < argc; ++i) {
        line += L" \"" + std::wstring(argv[i]) + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "korvix-card-tester: %s could not be started (Windows error %lu)\n",
                     driver::utf8(program).c_str(), GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

// What the Windows build lacks, said where the help says what the program takes.
constexpr const char* kWindowsNote =
    "\nOn Windows: PDF reports are not built yet (--report takes FILE.html); the Card Check\n"
    "and Input Monitor windows are not built yet; the windows are korvix-card-tester.exe's.\n";

std::string refusedOnWindows(const CommandLine& line) {
    if (line.action == CommandLine::Action::Check && endsWith(line.check.report, ".pdf")) {
        return "--report: PDF reports are not built on Windows yet; use FILE.html";
    }
    return {};
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    win32_app::searchSafeFoldersOnly();
    // The one entry reads the command line in UTF-8, as on Linux.
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        words.push_back(driver::utf8(argv[i]));
    }
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    char** arguments = pointers.data();

    commandDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // The monitor's sampler sleeps to just before each beat: at the system timer's usual
    // 15.6 ms its beats of 1 ms and less would all be late. 1 ms while this program runs.
    timeBeginPeriod(1);
    const ProgramSeams seams{
        .windows = [argc, argv](WindowStart&) { return startWindows(argc, argv); },
        .afterShow = {},
        .helpNote = kWindowsNote,
        .refusal = refusedOnWindows,
    };
    const int code = runProgram(argc, arguments, driver::startProgram(argc, arguments), seams);
    timeEndPeriod(1);
    SetEvent(commandDone);
    return code;
}
