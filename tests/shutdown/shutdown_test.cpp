// The ending signals recorded, the pipe woken, the default action back for a second
// signal, and what exit() still does while a run holds the card. Each case runs in a child
// process of its own: handlers and exit belong to the whole process.
#include "shutdown/shutdown.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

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

TEST_P(EndingSignal, IsRecordedWakesThePipeAndPutsTheDefaultActionsBack) {
    const int signal = GetParam();
    const Child child = inChild([signal](int out) {
        shutdown::install();
        say(out, disposition(signal) + " ");
        raise(signal);
        pollfd woken{shutdown::notifyFd(), POLLIN, 0};
        say(out, std::to_string(shutdown::requested()) + " " +
                     (poll(&woken, 1, 1000) == 1 ? "woken " : "asleep "));
        // From now on a second signal of any kind has its default action; SIGPIPE is
        // ignored, so that a write to a closed pipe fails in words.
        say(out, disposition(SIGTERM) + " " + disposition(SIGHUP) + " " + disposition(SIGPIPE));
    });
    ASSERT_TRUE(WIFEXITED(child.status)) << "the first signal ended the process";
    EXPECT_EQ(child.said, "caught " + std::to_string(signal) + " woken default default ignored");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGUSR1,
                                         SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                                         SIGPOLL, SIGPWR, SIGSTKFLT),
                         [](const testing::TestParamInfo<int>& info) {
                             return shutdown::signalName(info.param).substr(3);
                         });

TEST(EndingSignals, TheFirstIsKeptAndASecondEndsTheProcess) {
    const Child child = inChild([](int out) {
        shutdown::install();
        raise(SIGHUP);
        say(out, std::to_string(shutdown::requested()));
        raise(SIGTERM);
        say(out, " still here");
    });
    EXPECT_EQ(child.said, std::to_string(SIGHUP));
    ASSERT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(WTERMSIG(child.status), SIGTERM);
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
