// Start-up of the tester, with a driver library and with --simulated, against minimal Qt
// Widgets programs (an empty window, and a window with one line of text), interleaved, on
// the platform QT_QPA_PLATFORM names: time from exec to the main window mapped and to its
// first paint done, and peak RSS. Prints minimum, median and maximum, and the tester's
// ratios of medians to each minimal program.
//
//   startup_bench PROBE [runs] [BASELINE_PROBE]      (default 20 runs of each)
//
// With a baseline probe (another build's), its tester is started in the same rounds, and
// the tester's ratios to it are printed too: how a change moved the start.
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
    double mappedMs;
    double paintedMs;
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
    long long mapped = 0;
    long long painted = 0;
    if (std::sscanf(line, "%lld %lld", &mapped, &painted) != 2) {
        return false;
    }
    run = {static_cast<double>(mapped - start) / 1e6, static_cast<double>(painted - start) / 1e6,
           usage.ru_maxrss};
    return true;
}

template <typename T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

template <typename T> std::string spread(std::vector<T> values, const char* format) {
    std::sort(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, format, double(values.front()),
                  double(values[values.size() / 2]), double(values.back()));
    return text;
}

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fputs("usage: startup_bench PROBE [runs] [BASELINE_PROBE]\n", stderr);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const char* baseline = argc > 3 ? argv[3] : nullptr;
    const int kKinds = baseline ? 5 : 4;
    const char* const kinds[5] = {"minimal", "minimal-text", "tester", "tester-simulated",
                                  "tester"};
    const char* const names[5] = {"minimal", "minimal-text", "tester", "tester-simulated",
                                  "baseline tester"};
    std::vector<double> mapped[5];
    std::vector<double> painted[5];
    std::vector<long> rss[5];
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < kKinds; ++k) {
            Run run{};
            if (!startOnce(k == 4 ? baseline : argv[1], kinds[k], run)) {
                std::fprintf(stderr, "the %s probe did not show its window\n", kinds[k]);
                return 1;
            }
            mapped[k].push_back(run.mappedMs);
            painted[k].push_back(run.paintedMs);
            rss[k].push_back(run.rssKiB);
        }
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("platform %s, %d runs each, interleaved; min / median / max:\n",
                platform ? platform : "(default)", runs);
    for (int k = 0; k < kKinds; ++k) {
        std::printf("  %-16s mapped %s  painted %s  peak RSS %s\n", names[k],
                    spread(mapped[k], "%5.1f /%5.1f /%5.1f ms").c_str(),
                    spread(painted[k], "%5.1f /%5.1f /%5.1f ms").c_str(),
                    spread(rss[k], "%6.0f /%6.0f /%6.0f KiB").c_str());
    }
    for (int t = 2; t < 4; ++t) {
        for (int k = 0; k < (baseline ? 5 : 2); ++k) {
            if (k >= 2 && k < 4) {
                continue;
            }
            std::printf("  %s / %s: mapped %.3f, painted %.3f, RSS %.3f\n", names[t], names[k],
                        median(mapped[t]) / median(mapped[k]),
                        median(painted[t]) / median(painted[k]),
                        double(median(rss[t])) / double(median(rss[k])));
        }
    }
    return 0;
}
