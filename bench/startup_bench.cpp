// Start-up of the tester, with a driver library and with --simulated, against the windows
// it is measured against (the main window's designed layout without any logic, the
// floor; one line of text; an empty window), on the platform QT_QPA_PLATFORM names: time
// from exec to the first paint done (and, for the record, to the window mapped) and peak
// RSS. The starts are interleaved, each round in a rotated order, so that a slow spell of
// the machine falls on every kind alike. Prints minimum, median and maximum, and the
// tester's ratios of medians (and of minimums) to each of the others.
//
// On X, the bench holds a connection of its own open for the whole run: an X server with
// no client left resets itself, and a start that is the only client would pay for that
// reset, as no start on a desktop does.
//
//   startup_bench PROBE [runs] [BASELINE_PROBE]      (default 20 starts of each)
//
// With a baseline probe (another build's), its tester, plain and with --simulated, starts
// in the same rounds, and the tester's ratios to it are printed too: how a change moved
// the start.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef KORVIX_BENCH_HOLD_X_CLIENT
#include <xcb/xcb.h>
#endif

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

bool startOnce(const char* probe, const char* kind, Run& run) {
    // A baseline kind is the other build's tester.
    if (std::strncmp(kind, "baseline-", 9) == 0) {
        kind += 9;
    }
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
        execl(probe, probe, "start", kind, static_cast<char*>(nullptr));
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

template <typename T> std::vector<T> sorted(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values;
}

template <typename T> double median(const std::vector<T>& values) {
    return double(sorted(values)[values.size() / 2]);
}

template <typename T> double minimum(const std::vector<T>& values) {
    return double(*std::min_element(values.begin(), values.end()));
}

template <typename T> std::string spread(const std::vector<T>& values, const char* format) {
    const std::vector<T> s = sorted(values);
    char text[96];
    std::snprintf(text, sizeof text, format, double(s.front()), double(s[s.size() / 2]),
                  double(s.back()));
    return text;
}

bool onX() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    return display && *display &&
           (!platform || !*platform || std::strncmp(platform, "xcb", 3) == 0);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fputs("usage: startup_bench PROBE [runs] [BASELINE_PROBE]\n", stderr);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const char* baseline = argc > 3 ? argv[3] : nullptr;

    const char* held = "";
    if (onX()) {
#ifdef KORVIX_BENCH_HOLD_X_CLIENT
        xcb_connection_t* idle = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(idle)) {
            std::fputs("startup_bench: cannot reach the X display\n", stderr);
            return 1;
        }
        held = ", an idle X client held open throughout";
        // Left open until the process ends.
#else
        held = ", no idle X client held (built without xcb): every start pays a server reset";
#endif
    }

    // The floor first: the tester is reported against each of the others.
    constexpr int kMostKinds = 7;
    const char* const kinds[kMostKinds] = {"layout",
                                           "one-label",
                                           "empty",
                                           "tester",
                                           "tester-simulated",
                                           "baseline-tester",
                                           "baseline-tester-simulated"};
    constexpr int kFirstTester = 3;
    constexpr int kFirstBaseline = 5;
    const int kKinds = baseline ? kMostKinds : kFirstBaseline;
    std::vector<double> mapped[kMostKinds];
    std::vector<double> painted[kMostKinds];
    std::vector<long> rss[kMostKinds];
    for (int i = 0; i < runs; ++i) {
        for (int j = 0; j < kKinds; ++j) {
            const int k = (i + j) % kKinds;
            Run run{};
            if (!startOnce(k >= kFirstBaseline ? baseline : argv[1], kinds[k], run)) {
                std::fprintf(stderr, "the %s probe did not show its window\n", kinds[k]);
                return 1;
            }
            mapped[k].push_back(run.mappedMs);
            painted[k].push_back(run.paintedMs);
            rss[k].push_back(run.rssKiB);
        }
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("platform %s, %d starts of each, interleaved in rotated order%s; min / median / "
                "max:\n",
                platform ? platform : "(default)", runs, held);
    for (int k = 0; k < kKinds; ++k) {
        std::printf("  %-25s painted %s  (mapped %s)  peak RSS %s\n", kinds[k],
                    spread(painted[k], "%5.1f /%5.1f /%5.1f ms").c_str(),
                    spread(mapped[k], "%5.1f /%5.1f /%5.1f ms").c_str(),
                    spread(rss[k], "%6.0f /%6.0f /%6.0f KiB").c_str());
    }
    std::puts("  first paint and peak RSS, ratio of medians (of minimums):");
    const auto ratio = [&](int t, int k) {
        std::printf("    %-16s / %-25s painted %.3f (%.3f), RSS %.3f (%.3f)\n", kinds[t], kinds[k],
                    median(painted[t]) / median(painted[k]),
                    minimum(painted[t]) / minimum(painted[k]), median(rss[t]) / median(rss[k]),
                    minimum(rss[t]) / minimum(rss[k]));
    };
    for (int t = kFirstTester; t < kFirstBaseline; ++t) {
        for (int k = 0; k < kFirstTester; ++k) {
            ratio(t, k);
        }
        if (baseline) {
            ratio(t, t + kFirstBaseline - kFirstTester);
        }
    }
    return 0;
}
