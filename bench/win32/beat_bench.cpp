// Measures the Windows program's 500 ms beat as the card sees it: the real main window,
// locked at 300 with every port an output, its Auto Test running, on a driver that stamps
// each tick's first write on the performance counter; N ticks.
//
//   beat_bench [ticks]        (default 200)
//
// Prints the mean period, the 99th percentile of |period - 500 ms| and the largest distance
// of tick n from n x 500 ms after the first tick, and which timer Windows gave.
#include "card/port_driver.h"
#include "forms/controls.h"
#include "win32_window/beat.h"
#include "win32_window/layout_plans.h"
#include "win32_window/main_window.h"
#include "win32_window/settings_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Answers as a card would; stamps every write to port A, the first of each tick.
class StampingDriver final : public card::PortDriver {
public:
    std::int16_t Out8255(std::int16_t port, std::int16_t) override {
        if (port == 0x300 && stamping) {
            stamps.push_back(win32::Beat::now());
            if (static_cast<int>(stamps.size()) >= wanted) {
                PostQuitMessage(0);
            }
        }
        return 0;
    }
    std::int16_t In8255(std::int16_t) override { return 0xFF; }

    bool stamping = false;
    int wanted = 0;
    std::vector<std::int64_t> stamps;
};

void click(HWND button) {
    SendMessageW(button, BM_CLICK, 0, 0);
}

} // namespace

int main(int argc, char* argv[]) {
    const int ticks = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    win32::Form::registerClasses(GetModuleHandleW(nullptr));
    StampingDriver driver;
    driver.wanted = ticks;
    win32::MainWindow window(driver, nullptr);
    window.show();
    using forms::MainControl;
    SetWindowTextW(window.control(win32::controlId(MainControl::Text1)), L"300");
    click(window.control(win32::controlId(MainControl::Check1)));
    click(window.settingsWindow()->control(win32::controlId(forms::DialogControl::Command1)));
    driver.stamping = true;
    click(window.control(win32::controlId(MainControl::Command25)));
    win32::Beat::runMessageLoop();

    const std::vector<std::int64_t>& stamps = driver.stamps;
    std::vector<double> deviations;
    std::vector<double> late;
    double sum = 0;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const double period = double(stamps[i] - stamps[i - 1]) / 1e6;
        sum += period;
        deviations.push_back(std::fabs(period - 500.0));
        late.push_back(double(stamps[i] - stamps[0]) / 1e6 - 500.0 * double(i));
    }
    std::sort(deviations.begin(), deviations.end());
    const std::size_t p99 =
        std::min(deviations.size() - 1, (deviations.size() * 99 + 99) / 100 - 1);
    double drift = 0;
    for (double d : late) {
        drift = std::max(drift, std::fabs(d));
    }
    std::printf("ticks %zu  mean period %.4f ms  p99 |period - 500| %.3f ms  worst %.3f ms  "
                "largest drift %.3f ms  timer: %s\n",
                stamps.size(), sum / double(deviations.size()), deviations[p99], deviations.back(),
                drift, win32::Beat::highResolution() ? "high resolution" : "1 ms system timer");
    const auto at = [&deviations](double share) {
        return deviations[std::min(deviations.size() - 1,
                                   std::size_t(double(deviations.size()) * share))];
    };
    std::size_t over2 = 0;
    for (double d : deviations) {
        over2 += d > 2.0;
    }
    std::printf("|period - 500|: median %.3f  p90 %.3f  p95 %.3f ms; %zu of %zu periods off by "
                "more than 2 ms\n",
                at(0.5), at(0.9), at(0.95), over2, deviations.size());
    return 0;
}
