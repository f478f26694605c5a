#include "shutdown/shutdown.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace shutdown {
namespace {

#ifdef __linux__
constexpr int kEnding[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGTERM,
                           SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                           SIGXCPU, SIGXFSZ, SIGPOLL, SIGSTKFLT, SIGPWR};
#else
constexpr int kEnding[] = {SIGINT, SIGTERM};
#endif

std::atomic<int> first{0};
int pipeRead = -1;
#ifdef __linux__
int pipeWrite = -1;
#endif
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

#ifdef __linux__
// Only what is async-signal-safe: an atomic, write(2) and sigaction(2).
extern "C" void onEndingSignal(int signal) {
    int none = 0;
    if (!first.compare_exchange_strong(none, signal)) {
        return; // a second one while the default action was being put back
    }
    const int saved = errno;
    for (const int each : kEnding) {
        struct sigaction action {};
        action.sa_handler = each == SIGPIPE ? SIG_IGN : SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(each, &action, nullptr);
    }
    const char byte = static_cast<char>(signal);
    (void)!write(pipeWrite, &byte, 1);
    errno = saved;
}
#else
extern "C" void onEndingSignal(int signal) {
    int none = 0;
    first.compare_exchange_strong(none, signal);
    std::signal(signal, SIG_DFL);
}
#endif

// Never destroyed: exit() runs the guards after the program's static objects may be gone.
std::mutex& guardsMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::vector<ExitGuard*>& guards() {
    static auto* active = new std::vector<ExitGuard*>;
    return *active;
}

extern "C" void atProcessExit() {
    runExitGuards();
}

} // namespace

void install() {
    static const bool installed = [] {
#ifdef __linux__
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            pipeRead = ends[0];
            pipeWrite = ends[1];
        }
        for (const int signal : kEnding) {
            struct sigaction action {};
            action.sa_handler = onEndingSignal;
            sigemptyset(&action.sa_mask);
            // The others are held off while the first is recorded; calls it interrupts
            // go on.
            for (const int other : kEnding) {
                sigaddset(&action.sa_mask, other);
            }
            action.sa_flags = SA_RESTART;
            sigaction(signal, &action, nullptr);
        }
#else
        for (const int signal : kEnding) {
            std::signal(signal, onEndingSignal);
        }
#endif
        return true;
    }();
    (void)installed;
}

int requested() {
    return first.load();
}

int notifyFd() {
    return pipeRead;
}

std::string signalName(int signal) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
    if (const char* name = sigabbrev_np(signal)) {
        return std::string("SIG") + name;
    }
#endif
    return "signal " + std::to_string(signal);
}

const int* endingSignals(int& count) {
    count = static_cast<int>(std::size(kEnding));
    return kEnding;
}

ExitGuard::ExitGuard(std::function<void()> action)
    : action_(std::move(action)) {
    static const bool registered = std::atexit(atProcessExit) == 0;
    (void)registered;
    const std::lock_guard<std::mutex> hold(guardsMutex());
    guards().push_back(this);
}

ExitGuard::~ExitGuard() {
    const std::lock_guard<std::mutex> hold(guardsMutex());
    auto& active = guards();
    active.erase(std::remove(active.begin(), active.end(), this), active.end());
}

void runExitGuards() {
    std::vector<ExitGuard*> active;
    {
        const std::lock_guard<std::mutex> hold(guardsMutex());
        active.swap(guards());
    }
    for (auto each = active.rbegin(); each != active.rend(); ++each) {
        if ((*each)->action_) {
            (*each)->action_();
        }
    }
}

} // namespace shutdown
