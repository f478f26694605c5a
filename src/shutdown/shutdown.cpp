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
#include <poll.h>
#include <time.h>
#include <unistd.h>
#elif defined(_WIN32)
#define WIN32_LEAN_AND_MEAN // without winsock's shutdown(), which this namespace's name would meet
#include <windows.h>
#else
#include <thread>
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

using Clock = std::chrono::steady_clock;

std::atomic<int> first{0};
// When the first came, on the steady clock, in nanoseconds; 0 until then.
std::atomic<long long> firstAt{0};
int pipeRead = -1;
#ifdef __linux__
int pipeWrite = -1;
#elif defined(_WIN32)
HANDLE wakeEvent = nullptr;
#endif
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");
static_assert(std::atomic<long long>::is_always_lock_free, "read from a signal handler");

constexpr long long kGraceNanoseconds =
    std::chrono::duration_cast<std::chrono::nanoseconds>(kSecondSignalGrace).count();

// Notes the time of the first signal, and says whether a further one is within the grace.
// The time is set before the signal is recorded, so a signal on another thread that sees
// the first recorded also sees when it came.
bool withinGrace(long long now) {
    long long unset = 0;
    firstAt.compare_exchange_strong(unset, now);
    return now - firstAt.load() < kGraceNanoseconds;
}

#ifdef __linux__
long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now); // async-signal-safe; the steady clock's own
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Only what is async-signal-safe: atomics, clock_gettime(2), write(2), sigaction(2) and
// raise(3).
extern "C" void onEndingSignal(int signal) {
    const int saved = errno;
    const bool soon = withinGrace(monotonicNanoseconds());
    int none = 0;
    if (first.compare_exchange_strong(none, signal)) {
        const char byte = static_cast<char>(signal);
        (void)!write(pipeWrite, &byte, 1);
    } else if (signal != SIGPIPE && !soon) {
        // The run had its time to wind up and is still here: a driver call hangs. This
        // one ends the program as it would have without the handlers.
        for (const int each : kEnding) {
            struct sigaction action {};
            action.sa_handler = each == SIGPIPE ? SIG_IGN : SIG_DFL;
            sigemptyset(&action.sa_mask);
            sigaction(each, &action, nullptr);
        }
        raise(signal); // held off until this returns, then its default action
    }
    errno = saved;
}
#else
// Windows calls it on a thread of its own (the console's), having put the default action
// back.
extern "C" void onEndingSignal(int signal) {
    const bool soon = withinGrace(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count());
    int none = 0;
    if (first.compare_exchange_strong(none, signal)) {
        std::signal(signal, onEndingSignal);
#ifdef _WIN32
        SetEvent(wakeEvent);
#endif
    } else if (soon) {
        std::signal(signal, onEndingSignal);
    } else {
        std::raise(signal); // the default action, put back before this was called
    }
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
#ifdef _WIN32
        wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
#endif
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

bool sleepUntil(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (requested() != 0) {
            return false;
        }
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return true;
        }
#ifdef __linux__
        const long long nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(nanoseconds / 1'000'000'000LL),
                               static_cast<long>(nanoseconds % 1'000'000'000LL)};
        if (pipeRead >= 0) {
            // Readable from the first signal on; the handler may run on another thread,
            // and a signal between the check above and this wait has made it readable.
            pollfd woken{pipeRead, POLLIN, 0};
            ppoll(&woken, 1, &timeout, nullptr);
        } else {
            nanosleep(&timeout, nullptr);
        }
#elif defined(_WIN32)
        // Whole milliseconds, never past the deadline; the last part is yielded away.
        const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(left);
        const DWORD wait = static_cast<DWORD>(milliseconds.count());
        if (wakeEvent) {
            WaitForSingleObject(wakeEvent, wait);
        } else {
            Sleep(wait);
        }
#else
        std::this_thread::sleep_for(left);
#endif
    }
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
