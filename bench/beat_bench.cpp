// Measures the Auto Test's beat on the driver's call times: runs the real main window
// with all ports output on a driver that timestamps every call, for N ticks.
//
//   beat_bench [ticks]        (default 200; a full counter cycle is 510)
//
// Prints the mean period, the 99th percentile of |period - 500 ms| and the largest
// distance of tick n from n x 500 ms after the first tick.
#include "bench_support.h"
#include "card/guarded_driver.h"
#include "main_window/main_form.h"
#include "toolkit/message_service.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using bench_support::Clock;
using bench_support::SilentMessages;
using bench_support::StampingDriver;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int ticks = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;

    StampingDriver driver(0x300);
    card::GuardedDriver guarded(driver, nullptr);
    SilentMessages messages;
    MainForm form(guarded, messages);
    form.show();

    auto* text1 = form.findChild<QLineEdit*>(QStringLiteral("Text1"));
    text1->setText(QStringLiteral("300"));
    form.findChild<QPushButton*>(QStringLiteral("Check1"))->setChecked(true);
    form.findChild<QWidget*>(QStringLiteral("Properties"))
        ->findChild<QPushButton*>(QStringLiteral("Command1"))
        ->click();
    driver.stamps.clear();
    form.findChild<QPushButton*>(QStringLiteral("Command25"))->click();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (static_cast<int>(driver.stamps.size()) >= ticks) {
            QApplication::quit();
        }
    });
    poll.start(50);
    QApplication::exec();

    const auto& s = driver.stamps;
    std::vector<double> deviation;
    double drift = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        deviation.push_back(std::abs(ms(s[i] - s[i - 1]) - 500.0));
        drift = std::max(drift, std::abs(ms(s[i] - s[0]) - 500.0 * static_cast<double>(i)));
    }
    std::vector<double> sorted = deviation;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    const double mean = ms(s.back() - s.front()) / static_cast<double>(s.size() - 1);
    std::printf("ticks %zu  mean period %.3f ms  p99 |period-500| %.3f ms  max |drift| %.3f ms\n",
                s.size(), mean, p99, drift);
    return 0;
}
