// The Input Monitor in its window:
//  - its beat while the tester's main window runs its Auto Test on the simulated card and
//    the monitor's window redraws every 50 ms, both on the one user interface thread, the
//    sampler on its own: the period's jitter (mean, p99, worst) and the overruns;
//  - the view's drawing cost against the edges in view, painting into an image;
//  - the window's CPU (its thread's) at every span, following a recording of a million
//    edges that goes on growing at 100 us;
//  - how long Pause takes to show, at every period.
// (The memory a recording takes is measured by sampler_bench, without the toolkit.)
//
//   monitor_bench SECONDS_PER_RUN [beat|drawing|window|pause [SPAN_US]]
#include "main_window/main_form.h"
#include "monitor_window/input_monitor_window.h"
#include "monitor_window/timing_view.h"
#include "session/card_session.h"
#include "support/recording_messages.h"
#include "support/tester_windows.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Counts the calling thread alone, so a sampler running on its own thread does not show up in the
// window's figure.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Waits inside an event loop, so timers, repaints and clicks go on being handled on this thread; a
// plain sleep would freeze the windows being measured.
void waitFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Takes a copy, so the caller's order is kept. An even count gives the upper of the two middle
// values: of 30, the 16th smallest. The list must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The sample hook collects the time between neighbouring samples while both windows work, and the
// figures are made once sampling has stopped. The run must be long enough for at least two
// samples, as the mean and the percentile need an interval.
void beat(CardSession& session, MainForm& form, int periodUs, double seconds) {
    std::vector<double> intervals;
    // Room is taken up front so that the hook does not have to reallocate between two samples: 10
    // s at 1000 us reserves 10,000 + 16 places. The vector and last are declared before the
    // window, so they outlive the hook that refers to them.
    intervals.reserve(std::size_t(seconds * 1e6 / periodUs) + 16);
    Clock::time_point last{};
    InputMonitorWindow::Setup setup;
    setup.driver = &session.serializedDriver();
    InputMonitorWindow window(std::move(setup));
    window.setPeriodUs(periodUs);
    window.show();
    // Runs on the sampling thread.
    window.setSampleHook([&](Clock::time_point, Clock::time_point taken) {
        // The epoch value means no sample yet, so the first sample yields no interval; this is why
        // the report adds 1 to the number of intervals.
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
    // Sampling is paused before intervals is read, since the sampling thread fills it without a
    // lock. The Auto Test is stopped after it, so it runs for the whole recording.
    QTest::mouseClick(startPause, Qt::LeftButton);
    QTest::mouseClick(autoTest, Qt::LeftButton);
    // The session's card is shared with the later runs, so the wave is switched off again.
    session.simulatedCard().setSquareWave(9, 0);
    std::vector<double> deviation;
    double sum = 0;
    for (const double i : intervals) {
        sum += i;
        // One late sample counts twice: at 1000 us, a sample 50 us late followed by one on time
        // gives 1050 and 950, both 50 off.
        deviation.push_back(std::abs(i - periodUs));
    }
    std::sort(deviation.begin(), deviation.end());
    std::printf("period %6d us over %.0f s, Auto Test running, windows redrawing: %zu samples, "
                "mean %.2f us, jitter p99 %.1f us, worst %.1f us, overruns %llu\n",
                periodUs, seconds, intervals.size() + 1, sum / double(intervals.size()),
                deviation[deviation.size() * 99 / 100], deviation.back(),
                static_cast<unsigned long long>(window.totals().overruns));
}

// A recording of edges lines with an edge every stepUs on each, given straight to it.
void fill(monitor::Recording& recording, int lines, std::int64_t edges, std::int64_t stepUs) {
    recording.begin(0, card::kAllLines, card::kAllLines);
    recording.stretch(0, int(stepUs));
    // A mask of the lowest lines: 8 gives 0xFF. The shift needs lines to be below 32.
    const std::uint32_t changed = (1u << lines) - 1;
    std::uint32_t levels = card::kAllLines;
    // Each step flips all the chosen lines at once and so adds one edge for each: 1,000,000 edges
    // on 8 lines take 125,000 steps. A remainder of the division is left out.
    for (std::int64_t i = 1; i <= edges / lines; ++i) {
        levels ^= changed;
        recording.change(i * stepUs, levels, changed);
    }
    recording.reached((edges / lines + 1) * stepUs);
}

void drawingCost() {
    monitor::Recording recording;
    fill(recording, 8, 1'000'000, 100); // 8 lines, 125,000 edges each, every 100 us: 12.5 s
    TimingView view(recording);
    view.resize(1000, TimingView::kAxisHeight + 24 * TimingView::kRowHeight);
    // Following is switched off so that the start set below stays where it is put.
    view.setFollowing(false);
    QImage image(view.size(), QImage::Format_RGB32);
    std::printf("drawing 24 rows at 1000x%d, 1,000,000 edges recorded on 8 lines:\n",
                view.height());
    for (const std::int64_t spanUs : {10'000LL, 100'000LL, 1'000'000LL, 12'500'000LL}) {
        // Doubles up to or past the wanted span, then halves back to it or below. With exact
        // doubling from 10 ms towards 100 ms, it reaches 160 and returns to 80, so the report
        // prints the span the view really has.
        while (view.spanUs() < spanUs) {
            view.zoom(2.0);
        }
        while (view.spanUs() > spanUs) {
            view.zoom(0.5);
        }
        view.setStartUs(0);
        std::vector<double> ms;
        for (int i = 0; i < 30; ++i) {
            const auto began = Clock::now();
            view.render(&image);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        }
        // Each of the 8 lines has an edge every 100 us, so 80,000 us in view hold 800 * 8 = 6,400
        // edges; the cap is the number recorded.
        const std::int64_t inView = std::min<std::int64_t>(1'000'000, view.spanUs() / 100 * 8);
        std::printf("  span %9.3f ms, %7lld edges in view: median %.3f ms a paint (min %.3f, max "
                    "%.3f)\n",
                    double(view.spanUs()) / 1000, static_cast<long long>(inView), median(ms),
                    *std::min_element(ms.begin(), ms.end()),
                    *std::max_element(ms.begin(), ms.end()));
    }
}

// Times every paint of a widget.
class PaintTimer final : public QObject {
public:
    explicit PaintTimer(QWidget& widget)
        : widget_(widget) {
        widget.installEventFilter(this);
    }
    void reset() {
        paints = 0;
        seconds = 0;
    }
    int paints = 0;
    double seconds = 0;

protected:
    // Delivers the paint event to the widget itself, between two clock readings, and then reports
    // it as handled. The inside_ flag lets a nested paint of the same widget pass, as its time is
    // already within the outer one.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::Paint && !inside_) {
            inside_ = true;
            const auto began = Clock::now();
            // The cast is needed because event() is public in QObject but protected in QWidget;
            // being virtual, it still reaches the widget's own handler.
            static_cast<QObject&>(widget_).event(event); // paints it here, timed
            seconds += std::chrono::duration<double>(Clock::now() - began).count();
            ++paints;
            inside_ = false;
            // Returning true stops Qt from delivering the event again, which would paint twice.
            return true;
        }
        return false;
    }

private:
    QWidget& widget_;
    bool inside_ = false;
};

// Fast until told, then the system's clock, going on from where the fast time ended: a
// recording of a million edges made in moments, then sampled as the window always is.
class HybridTime {
public:
    Clock::time_point now() const {
        if (fast_) {
            return Clock::time_point(std::chrono::nanoseconds(fakeNs_.load()));
        }
        return Clock::now() + offset_;
    }
    // The offset is written before fast_ is cleared: a thread that reads fast_ as false then also
    // sees the finished offset, which is not atomic itself. Call it once only.
    void goReal() {
        offset_ = Clock::time_point(std::chrono::nanoseconds(fakeNs_.load())) - Clock::now();
        fast_ = false;
    }
    monitor::Timing timing() {
        monitor::Timing timing = monitor::Timing::system();
        timing.now = [this] { return now(); };
        // The system's own sleep is copied into the capture before the member is replaced, so it
        // remains available for real time. Both functions hold this pointer, so the object must
        // outlive whatever uses the timing.
        timing.sleepUntil = [this, real = timing.sleepUntil](Clock::time_point deadline,
                                                             const std::stop_token& stop) {
            if (fast_) {
                if (stop.stop_requested()) {
                    return false;
                }
                // Instead of sleeping, moves the made-up time to the deadline; the maximum keeps a
                // deadline already past from turning it back.
                fakeNs_ = std::max(fakeNs_.load(), deadline.time_since_epoch().count());
                return true;
            }
            // Deadlines are in shifted time and the system sleeps by its own clock: with an offset
            // of 100 s, a deadline at 105 s is waited for until 5 s.
            return real(deadline - offset_, stop);
        };
        return timing;
    }

private:
    std::atomic<bool> fast_{true};
    std::atomic<std::int64_t> fakeNs_{Clock::now().time_since_epoch().count()};
    Clock::duration offset_{};
};

// An onlySpanUs above 0 measures just that span and must equal one in the list; 0 measures them
// all.
void windowCpu(double seconds, std::int64_t onlySpanUs) {
    HybridTime time;
    simulated::SimulatedCard card;
    // The card reads the same clock as the sampler, so its square wave advances along with the
    // fast time.
    card.setClock([&time] { return time.now(); });
    driver::SerializedDriver serialized(card);
    InputMonitorWindow::Setup setup;
    setup.driver = &serialized;
    setup.timing = time.timing();
    InputMonitorWindow window(std::move(setup));
    window.resize(1000, 700);
    window.setPeriodUs(100);
    window.show();
    card.setSquareWave(9, 400); // B1: an edge every 200 us
    auto* startPause = window.findChild<QPushButton*>(QStringLiteral("StartPause"));
    QTest::mouseClick(startPause, Qt::LeftButton);
    // The event loop does not run here, so the window is refreshed by hand. At an edge every 200
    // us, a million edges make about 200 s of recorded time.
    while (window.recording().edges() < 1'000'000) {
        window.refresh();
    }
    time.goReal();
    std::printf("the window's thread, following a recording of %llu edges growing by 5000 a "
                "second:\n",
                static_cast<unsigned long long>(window.recording().edges()));
    auto* view = window.findChild<TimingView*>();
    PaintTimer paints(*view);
    for (const std::int64_t spanUs :
         {10'000LL, 100'000LL, 1'000'000LL, 10'000'000LL, 100'000'000LL, 1'000'000'000LL}) {
        if (onlySpanUs > 0 && spanUs != onlySpanUs) {
            continue;
        }
        while (view->spanUs() < spanUs) {
            view->zoom(2.0);
        }
        while (view->spanUs() > spanUs) {
            view->zoom(0.5);
        }
        // Lets the repaints caused by zooming finish before the paint and CPU counters start.
        waitFor(0.3);
        paints.reset();
        const double cpu0 = threadCpuSeconds();
        const auto began = Clock::now();
        waitFor(seconds);
        const double wall = std::chrono::duration<double>(Clock::now() - began).count();
        // CPU time over wall time: 0.3 s used in 3 s prints 10 %. The maximum with 1 avoids
        // dividing by zero when nothing was painted.
        std::printf("  span %10.3f ms: %.1f %% of a core; %.1f paints a second, %.2f ms each; "
                    "%zu gaps recorded\n",
                    double(view->spanUs()) / 1000, 100 * (threadCpuSeconds() - cpu0) / wall,
                    paints.paints / wall, 1000 * paints.seconds / std::max(1, paints.paints),
                    window.recording().gaps().size());
    }
    QTest::mouseClick(startPause, Qt::LeftButton);
    card.setSquareWave(9, 0);
}

void pauseLatency(CardSession& session) {
    std::printf("Pause, from the click to the window showing it stopped:\n");
    for (const int periodUs : {100, 1000, 10'000, 100'000, 500'000}) {
        InputMonitorWindow::Setup setup;
        setup.driver = &session.serializedDriver();
        InputMonitorWindow window(std::move(setup));
        window.setPeriodUs(periodUs);
        window.show();
        auto* startPause = window.findChild<QPushButton*>(QStringLiteral("StartPause"));
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            QTest::mouseClick(startPause, Qt::LeftButton);
            // The waits grow from 0.2 to 0.4 s, so at the 500 ms period each click on Pause lands
            // between samples, where waiting for the next one would show in the time.
            waitFor(0.2 + 0.05 * i);
            const auto began = Clock::now();
            QTest::mouseClick(startPause, Qt::LeftButton);
            // Checked straight after the click, with no event loop in between: by then the
            // button's handler must have stopped the sampler and changed the text.
            if (window.sampling() || startPause->text() != QStringLiteral("Start")) {
                std::printf("  still sampling after Pause\n");
            }
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        }
        std::printf("  period %6d us: median %.2f ms, worst %.2f ms\n", periodUs, median(ms),
                    *std::max_element(ms.begin(), ms.end()));
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as it is measured
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    testing_support::RecordingMessages messages;
    CardSession session(messages, "libno-such-8255.so", CardSession::CardChoice::SimulatedOnly);
    MainForm form(session.driver(), messages);
    form.show();
    session.attach(form);
    testing_support::lockAndConfirm(form, QStringLiteral("300"), false, true, true);
    const std::string only = argc > 2 ? argv[2] : "";
    // Without a second argument every part runs; otherwise only the one whose name matches
    // exactly.
    const auto part = [&only](const char* name) { return only.empty() || only == name; };
    if (part("beat")) {
        beat(session, form, 1000, seconds);
        beat(session, form, 100, seconds);
    }
    if (part("drawing")) {
        drawingCost();
    }
    if (part("window")) {
        // Each span gets a third of the run time but at least 1 s: with 10 s, about 3.3 s for each
        // of the six.
        windowCpu(std::max(1.0, seconds / 3), argc > 3 ? std::atoll(argv[3]) : 0);
    }
    if (part("pause")) {
        pauseLatency(session);
    }
    std::fflush(stdout);
    return 0;
}
