// Measures the Windows program's 500 ms beat under the message loop it runs in: a visible
// window, a beat enabled as the Auto Test's timer is, N ticks stamped on the performance
// counter.
//
//   beat_bench [ticks]        (default 200)
//
// Prints the mean period, the 99th percentile of |period - 500 ms| and the largest distance
// of tick n from n x 500 ms after the first tick, and which timer Windows gave.
#include "win32_window/beat.h"
#include "win32_window/form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char* argv[]) {
    const int ticks = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    win32::Form::registerClasses(GetModuleHandleW(nullptr));
    win32::Form window({L"Beat", {0, 0, 5700, 5580}, {L"MS Sans Serif", 8.25}}, {});
    window.show();

    std::vector<std::int64_t> stamps;
    win32::Beat beat([&] {
        stamps.push_back(win32::Beat::now());
        if (static_cast<int>(stamps.size()) >= ticks) {
            PostQuitMessage(0);
        }
    });
    beat.setEnabled(true);
    win32::Beat::runMessageLoop();

    std::vector<double> deviations;
    double sum = 0;
    double drift = 0;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const double period = double(stamps[i] - stamps[i - 1]) / 1e6;
        sum += period;
        deviations.push_back(std::fabs(period - 500.0));
        drift = std::max(drift, std::fabs(double(stamps[i] - stamps[0]) / 1e6 - 500.0 * double(i)));
    }
    std::vector<double> late; // each tick against the grid of the first
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        late.push_back(double(stamps[i] - stamps[0]) / 1e6 - 500.0 * double(i));
    }
    std::sort(late.begin(), late.end());
    std::sort(deviations.begin(), deviations.end());
    const std::size_t p99 =
        std::min(deviations.size() - 1, (deviations.size() * 99 + 99) / 100 - 1);
    std::printf("ticks %zu  mean period %.4f ms  p99 |period - 500| %.3f ms  worst %.3f ms  "
                "largest drift %.3f ms  timer: %s\n",
                stamps.size(), sum / double(deviations.size()), deviations[p99], deviations.back(),
                drift, win32::Beat::highResolution() ? "high resolution" : "1 ms system timer");
    std::printf("against the first tick's grid: min %.3f  median %.3f  p90 %.3f  max %.3f ms\n",
                late.front(), late[late.size() / 2], late[late.size() * 9 / 10], late.back());
    return 0;
}
