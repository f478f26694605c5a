#pragma once

#include <functional>
#include <string>

// How the program ends when it is asked to: every catchable signal whose default action
// ends a process (SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM and
// the like) ends a run the same way, by the run's own path: the card left all-input, the
// files whole or absent. The handlers only record the signal; a headless loop asks for it
// between two steps, and the windows' event loop watches a pipe that the first signal
// makes readable. Qt-free.
namespace shutdown {

// Installs the handlers, once. The first ending signal is recorded and wakes notifyFd();
// from then on every ending signal has its default action again, so a second one ends the
// program even while a driver call hangs. SIGPIPE alone is then ignored instead: a write
// to a closed pipe while the run is being wound up fails, and says so.
void install();

// The first ending signal that came, or 0.
int requested();

// Readable once an ending signal has come (the read end of a self-pipe, non-blocking);
// -1 before install() or where there is no such pipe.
int notifyFd();

// The exit status of a program ended by signal: 128 + signal, as a shell reports it.
constexpr int exitStatus(int signal) {
    return 128 + signal;
}

// "SIGTERM", or "signal 40" for one without a name.
std::string signalName(int signal);

// The signals install() handles.
const int* endingSignals(int& count);

// Whatever a run that holds the card must do if the process ends by exit() instead of by
// its own path: Qt's xcb plugin calls exit() when the X connection is lost, and nothing
// of the windows runs then. While a guard lives, such an exit calls its action first (the
// newest guard first); a guard that goes does nothing.
class ExitGuard {
public:
    explicit ExitGuard(std::function<void()> action);
    ~ExitGuard();
    ExitGuard(const ExitGuard&) = delete;
    ExitGuard& operator=(const ExitGuard&) = delete;

private:
    std::function<void()> action_;
    friend void runExitGuards();
};

// What exit() runs while guards live; public for the tests.
void runExitGuards();

} // namespace shutdown
