// Click to card and tick to card, on a real X server: a bit-button click sent as real
// input events (XTest, through the X server) to the main window, timed to the driver
// call it causes, beside the same click on a plain QPushButton timed to its clicked
// signal (the toolkit's own floor); and an Auto Test tick, timed from the timer's event
// to the tick's last driver call. Prints the 50th and 99th percentiles and the maximum.
//
//   latency_bench [clicks] [ticks]     (defaults 500 and 100; needs DISPLAY)
#include "bench_support.h"
#include "card/guarded_driver.h"
#include "main_window/main_form.h"
#include "toolkit/gated_timer.h"
#include "toolkit/message_service.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using bench_support::Clock;
using bench_support::SilentMessages;
using bench_support::StampingDriver;

// Notes when a mouse release reaches a widget, before the widget handles it.
class ReleaseArrival final : public QObject {
public:
    std::optional<Clock::time_point> arrived;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            arrived = Clock::now();
        }
        return false;
    }
};

// Notes when the Auto Test timer's event arrives, before any handler runs.
class TimerArrival final : public QObject {
public:
    std::vector<Clock::time_point> arrivals;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            arrivals.push_back(Clock::now());
        }
        return false;
    }
};

void report(const char* what, std::vector<double> us) {
    if (us.empty()) {
        std::printf("%s: no samples\n", what);
        return;
    }
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) {
        return us[std::min(us.size() - 1, std::size_t(q * us.size()))];
    };
    std::printf("%-28s %4zu samples  p50 %7.1f us  p99 %7.1f us  max %7.1f us\n", what, us.size(),
                at(0.50), at(0.99), us.back());
}

double us(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Clicks the centre of a button through the X server; returns the time from sending
// the events to what happened() reports, once for each click.
template <typename Happened, typename Reset>
std::vector<double> clickLatencies(Display* display, QWidget& target, int clicks, Happened happened,
                                   Reset reset) {
    const QPoint at = target.mapToGlobal(target.rect().center());
    std::vector<double> latencies;
    for (int i = 0; i < clicks; ++i) {
        reset();
        XTestFakeMotionEvent(display, -1, at.x(), at.y(), 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        const Clock::time_point sent = Clock::now();
        XFlush(display);
        const Clock::time_point deadline = sent + std::chrono::seconds(1);
        std::optional<Clock::time_point> when;
        while (!(when = happened()) && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (when) {
            latencies.push_back(us(*when - sent));
        }
        QTest::qWait(20);
    }
    return latencies;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int clicks = argc > 1 ? std::atoi(argv[1]) : 500;
    const int ticks = argc > 2 ? std::atoi(argv[2]) : 100;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("latency_bench needs an X server (DISPLAY)\n", stderr);
        return 1;
    }

    StampingDriver driver;
    card::GuardedDriver guarded(driver, nullptr);
    SilentMessages messages;
    MainForm form(guarded, messages);
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);
    form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("300"));
    form.findChild<QPushButton*>(QStringLiteral("Check1"))->setChecked(true);
    form.findChild<QWidget*>(QStringLiteral("Properties"))
        ->findChild<QPushButton*>(QStringLiteral("Command1"))
        ->click();
    form.activateWindow();
    QTest::qWait(200);

    // Clicks on bit 0 of port A, one every 20 ms.
    auto* bit = form.findChild<QGroupBox*>(QStringLiteral("Frame1"))
                    ->findChild<QPushButton*>(QStringLiteral("Command1"));
    ReleaseArrival release;
    bit->installEventFilter(&release);
    std::vector<double> ownUs;
    report("click to driver call",
           clickLatencies(
               display, *bit, clicks,
               [&]() -> std::optional<Clock::time_point> {
                   if (driver.stamps.empty()) {
                       return std::nullopt;
                   }
                   if (release.arrived) {
                       ownUs.push_back(us(driver.stamps.front() - *release.arrived));
                   }
                   return driver.stamps.front();
               },
               [&] {
                   driver.stamps.clear();
                   release.arrived.reset();
               }));
    report("  of it, release to call", ownUs);

    // The same on a plain button in a window of its own, where the form was.
    QPushButton plain(QStringLiteral("plain"));
    plain.setGeometry(form.geometry().x(), form.geometry().y(), 120, 40);
    std::optional<Clock::time_point> clicked;
    QObject::connect(&plain, &QPushButton::clicked, [&] { clicked = Clock::now(); });
    form.hide();
    plain.show();
    (void)QTest::qWaitForWindowExposed(&plain);
    QTest::qWait(200);
    ReleaseArrival plainRelease;
    plain.installEventFilter(&plainRelease);
    std::vector<double> plainOwnUs;
    report("click to clicked(), plain Qt",
           clickLatencies(
               display, plain, clicks,
               [&] {
                   if (clicked && plainRelease.arrived) {
                       plainOwnUs.push_back(us(*clicked - *plainRelease.arrived));
                   }
                   return clicked;
               },
               [&] {
                   clicked.reset();
                   plainRelease.arrived.reset();
               }));
    report("  of it, release to clicked()", plainOwnUs);
    plain.hide();
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);

    // Auto Test ticks: timer event to the tick's third and last call.
    TimerArrival arrival;
    form.findChild<toolkit::GatedTimer*>(QStringLiteral("Timer2"))
        ->findChild<QTimer*>()
        ->installEventFilter(&arrival);
    driver.stamps.clear();
    form.findChild<QPushButton*>(QStringLiteral("Command25"))->click();
    while (static_cast<int>(arrival.arrivals.size()) < ticks) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    QCoreApplication::processEvents();
    std::vector<double> tickUs;
    for (std::size_t t = 0; t < arrival.arrivals.size() && 3 * t + 2 < driver.stamps.size(); ++t) {
        tickUs.push_back(us(driver.stamps[3 * t + 2] - arrival.arrivals[t]));
    }
    report("tick to its last driver call", tickUs);
    XCloseDisplay(display);
    return 0;
}
