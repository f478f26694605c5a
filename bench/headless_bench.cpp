// The headless commands against their floors, each pair started in turn, interleaved:
//   check:   `check --simulated --settle-us 0` on a good card, exec to exit (wall time,
//            and the CPU time, which leaves out the check's own waits), against a C
//            program that prints one line;
//   monitor: the peak RSS of `monitor` through a driver library, against a C loop doing
//            the same reads through the same library for as long.
// Prints minimum, median and maximum, and the ratio of the medians.
//
//   headless_bench check PROGRAM HELLO [runs]
//   headless_bench monitor PROGRAM READ_LOOP DRIVER_FOLDER [seconds] [runs]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Run {
    double ms;
    double cpuMs; // user and system time
    long rssKiB;
};

double nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the command to its end, its output to /dev/null; false where it failed.
bool runOnce(const std::vector<std::string>& command, Run& run) {
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto ms = [](timeval t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    run = {nowMs() - start, ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_maxrss};
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename T> void show(const char* what, const char* unit, std::vector<T> values) {
    std::sort(values.begin(), values.end());
    std::printf("  %-34s min %8.2f  median %8.2f  max %8.2f %s\n", what, double(values.front()),
                double(values[values.size() / 2]), double(values.back()), unit);
}

// Runs the two commands in turn, runs times each; false at the first failure.
bool interleaved(const std::vector<std::string>& a, const std::vector<std::string>& b, int runs,
                 std::vector<Run>& ofA, std::vector<Run>& ofB) {
    for (int i = 0; i < runs; ++i) {
        Run run{};
        if (!runOnce(a, run)) {
            std::fprintf(stderr, "failed: %s\n", a[0].c_str());
            return false;
        }
        ofA.push_back(run);
        if (!runOnce(b, run)) {
            std::fprintf(stderr, "failed: %s\n", b[0].c_str());
            return false;
        }
        ofB.push_back(run);
    }
    return true;
}

template <typename F> std::vector<double> pick(const std::vector<Run>& runs, F field) {
    std::vector<double> values;
    for (const Run& run : runs) {
        values.push_back(field(run));
    }
    return values;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 4 && std::strcmp(argv[1], "check") == 0) {
        const int runs = argc > 4 ? std::atoi(argv[4]) : 51;
        std::vector<Run> check, hello;
        if (!interleaved({argv[2], "check", "--simulated", "--settle-us", "0"}, {argv[3]}, runs,
                         check, hello)) {
            return 1;
        }
        const auto ms = [](const Run& r) { return r.ms; };
        const auto cpu = [](const Run& r) { return r.cpuMs; };
        std::printf("check --simulated --settle-us 0 against a C program printing one line, %d "
                    "each:\n",
                    runs);
        show("check, exec to exit", "ms", pick(check, ms));
        show("one line in C, exec to exit", "ms", pick(hello, ms));
        show("check, CPU time", "ms", pick(check, cpu));
        show("one line in C, CPU time", "ms", pick(hello, cpu));
        std::printf("  ratio of medians: wall %.3f, CPU %.3f\n",
                    median(pick(check, ms)) / median(pick(hello, ms)),
                    median(pick(check, cpu)) / median(pick(hello, cpu)));
        return 0;
    }
    if (argc >= 5 && std::strcmp(argv[1], "monitor") == 0) {
        const std::string seconds = argc > 5 ? argv[5] : "2";
        const int runs = argc > 6 ? std::atoi(argv[6]) : 11;
        setenv("LD_LIBRARY_PATH", argv[4], 1);
        char lock[] = "/tmp/korvix-bench-lock-XXXXXX";
        const int fd = mkstemp(lock);
        if (fd >= 0) {
            close(fd);
            unlink(lock); // a fresh name of its own, made by the program
        }
        setenv("KORVIX_CARD_LOCK", lock, 1);
        std::vector<Run> monitor, loop;
        if (!interleaved({argv[2], "monitor", "--duration", seconds, "--period-us", "1000"},
                         {argv[3], seconds, "1000"}, runs, monitor, loop)) {
            return 1;
        }
        unlink(lock);
        const auto rss = [](const Run& r) { return double(r.rssKiB) / 1024.0; };
        std::printf("monitor for %s s at 1 ms through a driver library against a C loop doing "
                    "the same reads, %d each:\n",
                    seconds.c_str(), runs);
        show("monitor, peak RSS", "MiB", pick(monitor, rss));
        show("the C loop, peak RSS", "MiB", pick(loop, rss));
        std::printf("  ratio of medians: %.3f\n",
                    median(pick(monitor, rss)) / median(pick(loop, rss)));
        return 0;
    }
    std::fputs("usage: headless_bench check PROGRAM HELLO [runs]\n"
               "       headless_bench monitor PROGRAM READ_LOOP DRIVER_FOLDER [seconds] [runs]\n",
               stderr);
    return 2;
}
