// The Input Monitor's beat while the windows work: the tester's main window running its
// Auto Test on the simulated card and the monitor's window redrawing every 50 ms, both
// on the one user interface thread, the sampler on its own. Reports the sampling
// period's jitter (mean, p99, worst), the overruns, and the memory a recording takes:
// a 1 kHz square wave against an idle line, at 100 us.
//
//   monitor_bench SECONDS_PER_RUN MEMORY_SECONDS
#include "main_window/main_form.h"
#include "monitor_window/input_monitor_window.h"
#include "session/card_session.h"
#include "support/recording_messages.h"
#include "support/tester_windows.h"
#include "toolkit/gated_timer.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long rssKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

void waitFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

void beat(CardSession& session, MainForm& form, int periodUs, double seconds) {
    std::vector<double> intervals;
    intervals.reserve(std::size_t(seconds * 1e6 / periodUs) + 16);
    Clock::time_point last{};
    InputMonitorWindow window({&session.serializedDriver(), 0x300, nullptr, nullptr, nullptr});
    window.setPeriodUs(periodUs);
    window.show();
    // Runs on the sampling thread.
    window.setSampleHook([&](Clock::time_point, Clock::time_point taken) {
        if (last != Clock::time_point{}) {
            intervals.push_back(std::chrono::duration<double, std::micro>(taken - last).count());
        }
        last = taken;
    });
    session.simulatedCard().setSquareWave(9, 20'000); // B1, so the view has edges to draw
    auto* autoTest = form.findChild<QPushButton*>(QStringLiteral("Command25"));
    auto* startPause = window.findChild<QPushButton*>(QStringLiteral("StartPause"));
    QTest::mouseClick(autoTest, Qt::LeftButton);
    QTest::mouseClick(startPause, Qt::LeftButton);
    waitFor(seconds);
    QTest::mouseClick(startPause, Qt::LeftButton);
    QTest::mouseClick(autoTest, Qt::LeftButton);
    session.simulatedCard().setSquareWave(9, 0);
    std::vector<double> deviation;
    double sum = 0;
    for (const double i : intervals) {
        sum += i;
        deviation.push_back(std::abs(i - periodUs));
    }
    std::sort(deviation.begin(), deviation.end());
    const auto snapshot = window.recording().counts();
    std::printf("period %6d us over %.0f s, Auto Test running, windows redrawing: %zu samples, "
                "mean %.2f us, jitter p99 %.1f us, worst %.1f us, overruns %llu\n",
                periodUs, seconds, intervals.size() + 1, sum / double(intervals.size()),
                deviation[deviation.size() * 99 / 100], deviation.back(),
                static_cast<unsigned long long>(snapshot.overruns));
}

void memory(CardSession& session, bool square, double seconds) {
    simulated::SimulatedCard& card = session.simulatedCard();
    card.setSquareWave(9, square ? 1000 : 0); // B1, an input here
    monitor::Recording recording;
    monitor::Sampler sampler(session.serializedDriver(), recording);
    const long before = rssKiB();
    sampler.start({0x300, 100, {true, true, true}});
    waitFor(seconds);
    sampler.stop();
    const auto s = recording.counts();
    const std::size_t edges = recording.snapshot().edges.size();
    std::printf("memory at 100 us for %.0f s, %s: %llu samples, %zu edges (%zu KiB of them), "
                "RSS %+ld KiB\n",
                seconds, square ? "1 kHz square wave" : "idle",
                static_cast<unsigned long long>(s.samples), edges,
                edges * sizeof(monitor::Edge) / 1024, rssKiB() - before);
    card.setSquareWave(9, 0);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const double memorySeconds = argc > 2 ? std::atof(argv[2]) : 600;
    testing_support::RecordingMessages messages;
    CardSession session(messages, "libno-such-8255.so", CardSession::CardChoice::SimulatedOnly);
    MainForm form(session.driver(), messages);
    form.show();
    session.attach(form);
    testing_support::lockAndConfirm(form, QStringLiteral("300"), false, true, true);
    beat(session, form, 1000, seconds);
    beat(session, form, 100, seconds);
    memory(session, true, memorySeconds);
    memory(session, false, memorySeconds);
    return 0;
}
