// The ending signals recorded, the pipe and the waits woken, signals that come together
// taken as one and a later one ending the process, the Card Check's settle cut short, and
// what exit() still does while a run holds the card. Each case runs in a child
// process of its own: handlers and exit belong to the whole process.
#include "check/settle.h"
#include "shutdown/shutdown.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

// Runs body in a child; what it writes to the pipe given it, and how it ended.
struct Child {
    std::string said;
    int status = 0;
};
Child inChild(const std::function<void(int out)>& body) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    std::fflush(nullptr); // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        body(ends[1]);
        _exit(0);
    }
    close(ends[1]);
    Child child;
    char buffer[256];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
        child.said.append(buffer, std::size_t(n));
    }
    close(ends[0]);
    waitpid(pid, &child.status, 0);
    return child;
}

void say(int out, const std::string& text) {
    (void)!write(out, text.data(), text.size());
}

std::string disposition(int signal) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler == SIG_DFL ? "default" : now.sa_handler == SIG_IGN ? "ignored" : "caught";
}

class EndingSignal : public testing::TestWithParam<int> {};

TEST_P(EndingSignal, IsRecordedAndWakesThePipeAndEveryWait) {
    const int signal = GetParam();
    const Child child = inChild([signal](int out) {
        shutdown::install();
        say(out, disposition(signal) + " ");
        raise(signal);
        pollfd woken{shutdown::notifyFd(), POLLIN, 0};
        say(out, std::to_string(shutdown::requested()) + " " +
                     (poll(&woken, 1, 1000) == 1 ? "woken " : "asleep "));
        const auto began = std::chrono::steady_clock::now();
        const bool slept = shutdown::sleepUntil(began + std::chrono::seconds(60));
        const bool atOnce = std::chrono::steady_clock::now() - began < std::chrono::seconds(5);
        say(out, std::string(slept ? "slept" : "not slept") + (atOnce ? " at once " : " late "));
        // Still caught: a further signal this soon is the same request.
        say(out, disposition(SIGTERM) + " " + disposition(SIGHUP) + " " + disposition(SIGPIPE));
    });
    ASSERT_TRUE(WIFEXITED(child.status)) << "the first signal ended the process";
    EXPECT_EQ(child.said,
              "caught " + std::to_string(signal) + " woken not slept at once caught caught caught");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGUSR1,
                                         SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                                         SIGPOLL, SIGPWR, SIGSTKFLT),
                         [](const testing::TestParamInfo<int>& info) {
                             return shutdown::signalName(info.param).substr(3);
                         });

// Signals that come together (a service manager's SIGTERM and SIGHUP, a process group's)
// are one request: the run is being wound up, and ending it now would leave the card
// driving lines.
TEST(EndingSignals, FurtherOnesWithinTheGraceAreTheSameRequest) {
    const Child child = inChild([](int out) {
        shutdown::install();
        raise(SIGTERM);
        for (const int other : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGQUIT}) {
            raise(other);
        }
        say(out, std::to_string(shutdown::requested()) + " still here");
    });
    ASSERT_TRUE(WIFEXITED(child.status)) << "ended by signal " << WTERMSIG(child.status);
    EXPECT_EQ(child.said, std::to_string(SIGTERM) + " still here");
}

// Once the run has had its time to wind up and is still there, a driver call hangs: a
// further signal ends the process as its default action would.
TEST(EndingSignals, AFurtherOneAfterTheGraceEndsTheProcess) {
    for (const int second : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) {
        SCOPED_TRACE(shutdown::signalName(second));
        const Child child = inChild([second](int out) {
            shutdown::install();
            raise(SIGHUP);
            say(out, std::to_string(shutdown::requested()));
            std::this_thread::sleep_for(shutdown::kSecondSignalGrace +
                                        std::chrono::milliseconds(50));
            raise(SIGPIPE); // a write to a closed pipe while winding up fails; it ends nothing
            say(out, " after SIGPIPE");
            raise(second);
            say(out, " still here");
        });
        EXPECT_EQ(child.said, std::to_string(SIGHUP) + " after SIGPIPE");
        ASSERT_TRUE(WIFSIGNALED(child.status));
        EXPECT_EQ(WTERMSIG(child.status), second);
    }
}

// The wait wakes wherever the signal lands: here on another thread, while the waiting one
// holds every ending signal off.
TEST(EndingSignals, AWaitWakesAtOnceForASignalOnAnotherThread) {
    const Child child = inChild([](int out) {
        shutdown::install();
        sigset_t ending;
        sigemptyset(&ending);
        int count = 0;
        const int* all = shutdown::endingSignals(count);
        for (int i = 0; i < count; ++i) {
            sigaddset(&ending, all[i]);
        }
        pthread_sigmask(SIG_BLOCK, &ending, nullptr);
        std::thread catcher([&ending] {
            pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(getpid(), SIGTERM);
        });
        const auto began = std::chrono::steady_clock::now();
        const bool slept = shutdown::sleepUntil(began + std::chrono::seconds(60));
        const auto took = std::chrono::steady_clock::now() - began;
        catcher.join();
        say(out, std::string(slept ? "slept" : "woken") +
                     (took < std::chrono::seconds(10) ? " in time" : " late"));
    });
    EXPECT_EQ(child.said, "woken in time");
}

TEST(EndingSignals, AWaitWithNoSignalSleepsToItsDeadline) {
    const Child child = inChild([](int out) {
        for (const bool installed : {false, true}) {
            if (installed) {
                shutdown::install();
            }
            const auto began = std::chrono::steady_clock::now();
            const bool slept = shutdown::sleepUntil(began + std::chrono::milliseconds(50));
            const auto took = std::chrono::steady_clock::now() - began;
            say(out, std::string(slept ? "slept" : "woken") +
                         (took >= std::chrono::milliseconds(50) ? " to the deadline " : " short "));
        }
        const bool past = shutdown::sleepUntil(std::chrono::steady_clock::now());
        say(out, past ? "past" : "not past");
    });
    EXPECT_EQ(child.said, "slept to the deadline slept to the deadline past");
}

// The Card Check's settle: never shorter than asked when nothing comes, cut short at once
// when a signal does.
TEST(Settle, WaitsAtLeastWhatItIsAskedWithNoSignal) {
    const Child child = inChild([](int out) {
        shutdown::install();
        std::string said;
        for (const int us : {0, 50, 900, 5'000, 60'000}) {
            const auto began = std::chrono::steady_clock::now();
            const bool settled = check::settleFor(us);
            const auto took = std::chrono::steady_clock::now() - began;
            said += std::string(settled ? "settled" : "cut") +
                    (took >= std::chrono::microseconds(us) ? " " : " short ");
        }
        say(out, said);
    });
    EXPECT_EQ(child.said, "settled settled settled settled settled ");
}

TEST(Settle, ALongSettleIsCutShortAtOnceByASignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(shutdown::signalName(signal));
        const Child child = inChild([signal](int out) {
            shutdown::install();
            std::thread sender([signal] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                kill(getpid(), signal);
            });
            const auto began = std::chrono::steady_clock::now();
            const bool settled = check::settleFor(30'000'000);
            const auto took = std::chrono::steady_clock::now() - began;
            sender.join();
            // Every settle after it is cut at once too.
            const auto again = std::chrono::steady_clock::now();
            const bool settledAgain = check::settleFor(30'000'000);
            const auto tookAgain = std::chrono::steady_clock::now() - again;
            say(out, std::string(settled ? "settled" : "cut") +
                         (took < std::chrono::seconds(10) ? " in time, " : " late, ") +
                         (settledAgain ? "settled" : "cut") +
                         (tookAgain < std::chrono::seconds(10) ? " in time" : " late"));
        });
        EXPECT_EQ(child.said, "cut in time, cut in time");
    }
}

// What the program does not handle is left as it was (a sanitizer catches the faults).
TEST(EndingSignals, FaultsAndChildrenAreLeftAlone) {
    const Child child = inChild([](int out) {
        std::string before;
        for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGCHLD, SIGWINCH}) {
            before += disposition(signal) + " ";
        }
        shutdown::install();
        std::string after;
        for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGCHLD, SIGWINCH}) {
            after += disposition(signal) + " ";
        }
        say(out, before == after ? "unchanged" : before + "became " + after);
    });
    EXPECT_EQ(child.said, "unchanged");
}

TEST(EndingSignals, NamesAndStatuses) {
    EXPECT_EQ(shutdown::signalName(SIGTERM), "SIGTERM");
    EXPECT_EQ(shutdown::signalName(SIGHUP), "SIGHUP");
    EXPECT_EQ(shutdown::exitStatus(SIGINT), 130);
    EXPECT_EQ(shutdown::exitStatus(SIGTERM), 143);
    int count = 0;
    const int* all = shutdown::endingSignals(count);
    EXPECT_EQ(count, 15);
    EXPECT_EQ(all[0], SIGHUP);
}

TEST(ExitGuard, AnExitRunsTheLiveGuardsNewestFirstAndNoneThatWent) {
    const Child child = inChild([](int out) {
        static int pipeOut = out;
        static shutdown::ExitGuard* older = new shutdown::ExitGuard([] { say(pipeOut, "older "); });
        {
            const shutdown::ExitGuard gone([] { say(pipeOut, "gone "); });
        }
        static shutdown::ExitGuard* newer = new shutdown::ExitGuard([] { say(pipeOut, "newer "); });
        (void)older;
        (void)newer;
        std::exit(1); // as Qt's xcb plugin does when its X connection is lost
    });
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 1);
    EXPECT_EQ(child.said, "newer older ");
}

TEST(ExitGuard, AReturnFromMainWithNoGuardDoesNothing) {
    const Child child = inChild([](int out) {
        static int pipeOut = out;
        {
            const shutdown::ExitGuard run([] { say(pipeOut, "ran"); });
        }
        std::exit(0);
    });
    EXPECT_EQ(child.said, "");
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
}

} // namespace
