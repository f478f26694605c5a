#pragma once

#include <chrono>
#include <functional>
#include <string>

// How the program ends when it is asked to: every catchable signal whose default action
// ends a process (SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM and
// the like) ends a run the same way, by the run's own path: the card left all-input, the
// files whole or absent. The handlers only record the signal; a headless loop asks for it
// between two steps, a wait ends at once (sleepUntil), and the windows' event loop watches
// a pipe that the first signal makes readable. Qt-free.
namespace shutdown {

// A further ending signal this soon after the first is taken as the same request: a
// service manager's SIGTERM and SIGHUP together, a process group's several signals, a key
// pressed twice. The run is then already being wound up, which takes microseconds from a
// woken wait to control word 9B, and the default action would end it with the card still
// driving lines.
inline constexpr std::chrono::milliseconds kSecondSignalGrace{200};

// Installs the handlers, once. The first ending signal is recorded and wakes notifyFd()
// and sleepUntil(). A further one within kSecondSignalGrace of it does nothing more; one
// after that has its default action, so it ends the program even while a driver call
// hangs. SIGPIPE after the first never ends it: a write to a closed pipe while the run is
// being wound up fails, and says so.
void install();

// The first ending signal that came, or 0.
int requested();

// Readable once an ending signal has come (the read end of a self-pipe, non-blocking);
// -1 before install() or where there is no such pipe.
int notifyFd();

// Sleeps until deadline on the steady clock, or less: it returns at once when an ending
// signal has come, or comes meanwhile, on whichever thread it lands. True when it slept to
// the deadline with none. On Linux it waits on the self-pipe (ppoll, which may wake 0.1 %
// of its wait late), on Windows on an event the handler sets (to the system timer's
// tick); a wait that must end on time sleeps with this to a little before its deadline
// and finishes on the clock. Before install() it is a plain sleep.
bool sleepUntil(std::chrono::steady_clock::time_point deadline);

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
