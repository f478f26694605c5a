// Start-up of the tester against minimal Qt Widgets programs (an empty window, and a
// window with one line of text), run in turn on the platform QT_QPA_PLATFORM names:
// time from exec to the main window first shown, and peak RSS. Prints medians and the
// tester's ratios to each.
//
//   startup_bench PROBE [runs]      (default 20 runs of each)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

long long nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Run {
    double ms;
    long rssKiB;
};

bool startOnce(const char* probe, const char* which, Run& run) {
    int out[2];
    if (pipe(out) != 0) {
        return false;
    }
    const long long start = nowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(probe, probe, which, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char line[64] = {};
    const ssize_t got = read(out[0], line, sizeof line - 1);
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return false;
    }
    run = {static_cast<double>(std::atoll(line) - start) / 1e6, usage.ru_maxrss};
    return true;
}

template <typename T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fputs("usage: startup_bench PROBE [runs]\n", stderr);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const char* const kinds[] = {"minimal", "minimal-text", "tester"};
    std::vector<double> ms[3];
    std::vector<long> rss[3];
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 3; ++k) {
            Run run{};
            if (!startOnce(argv[1], kinds[k], run)) {
                std::fprintf(stderr, "the %s probe did not show its window\n", kinds[k]);
                return 1;
            }
            ms[k].push_back(run.ms);
            rss[k].push_back(run.rssKiB);
        }
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("platform %s, %d runs each, medians:\n", platform ? platform : "(default)", runs);
    const double testerMs = median(ms[2]);
    const double testerRss = static_cast<double>(median(rss[2]));
    for (int k = 0; k < 3; ++k) {
        const double kMs = median(ms[k]);
        const long kRss = median(rss[k]);
        std::printf("  %-13s %7.1f ms %7ld KiB peak RSS", kinds[k], kMs, kRss);
        if (k < 2) {
            std::printf("   tester / this: time %.3f, RSS %.3f", testerMs / kMs,
                        testerRss / static_cast<double>(kRss));
        }
        std::printf("\n");
    }
    return 0;
}
