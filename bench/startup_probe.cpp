// One start of the tester (as installed, or with --simulated), or of a window it is
// measured against, built in the same tree: an empty window ("empty"), one line of text
// ("one-label", the toolkit's own cost of showing any text: the font database), or the
// main window's designed layout without any logic ("layout", the floor).
//
//   startup_probe start KIND
//       Prints two CLOCK_MONOTONIC times, in ns: when the main window was first exposed
//       (mapped, on X), and when that first paint was done; then ends at once.
//   startup_probe run SECONDS KIND [auto-test]
//       Runs on, with the Auto Test started on all three ports as outputs where asked;
//       after a settling time, prints the CPU the whole process used over SECONDS (ns,
//       every thread), the span (ns), the resident set at its end and its peak (KiB),
//       whether the simulated card's window was shown (1 or 0), and whether the Auto Test
//       ran to the end with no message box open (1 or 0); then ends.
//
//   KIND: tester | tester-simulated | empty | one-label | layout
#include "commands/program.h"
#include "floor_windows.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

long long clockNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long long now() {
    return clockNs(CLOCK_MONOTONIC);
}

class FirstExpose final : public QObject {
    bool seen_ = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && !seen_) {
            seen_ = true;
            const long long mapped = now();
            // Runs once the expose, and the paint it brings, are done: posted now, it
            // comes before anything the paint itself posts, and before any timer.
            QMetaObject::invokeMethod(
                qApp,
                [mapped] {
                    std::printf("%lld %lld\n", mapped, now());
                    std::fflush(stdout);
                    _exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

void watchFirstPaint(QWidget& window) {
    static FirstExpose filter;
    window.windowHandle()->installEventFilter(&filter);
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string wanted = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, wanted.size(), wanted) == 0) {
            return std::atol(line.c_str() + wanted.size());
        }
    }
    return -1;
}

// The Auto Test still running (its button counts the steps or shows the patterns), and
// nothing waiting for an answer (a refused card, say).
bool autoTestRunning(const QWidget& form) {
    const auto* button = form.findChild<QPushButton*>(QStringLiteral("Command25"));
    return !QApplication::activeModalWidget() && button &&
           button->text() != QLatin1String("Auto Test");
}

// Runs once, from the event loop, after the window's first paint. The tester's windows
// come from their module, with a toolkit of their own: only Qt's classes are shared here.
class AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QWidget& window, std::function<void()> run)
        : QObject(&window)
        , run_(std::move(run)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && run_) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(this, std::exchange(run_, {}), Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> run_;
};

bool simulatedCardWindowShown() {
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("SimulatedCardPanel") && window->isVisible()) {
            return true;
        }
    }
    return false;
}

// The main window's lock, the settings dialog's OK with its default directions (every
// port an output), and the Auto Test button, as a technician would go.
void startAutoTest(QWidget& form) {
    form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("300"));
    form.findChild<QPushButton*>(QStringLiteral("Check1"))->setChecked(true);
    form.findChild<QWidget*>(QStringLiteral("Properties"))
        ->findChild<QPushButton*>(QStringLiteral("Command1"))
        ->click();
    form.findChild<QPushButton*>(QStringLiteral("Command25"))->click();
}

constexpr int kLockAfterMs = 1000;
// Past start-up: the simulated card's window is shown and the first ticks have run.
constexpr int kSettleMs = 3000;

void measureAfterFirstPaint(QWidget& window, int seconds, bool autoTest) {
    new AfterFirstPaint(window, [&window, seconds, autoTest] {
        if (autoTest) {
            // A second later, as no technician locks the address sooner.
            QTimer::singleShot(kLockAfterMs, &window, [&window] { startAutoTest(window); });
        }
        QTimer::singleShot(kLockAfterMs + kSettleMs, qApp, [&window, seconds] {
            const long long cpu = clockNs(CLOCK_PROCESS_CPUTIME_ID);
            const long long wall = now();
            QTimer::singleShot(seconds * 1000, qApp, [&window, cpu, wall] {
                std::printf("%lld %lld %ld %ld %d %d\n", clockNs(CLOCK_PROCESS_CPUTIME_ID) - cpu,
                            now() - wall, statusKiB("VmRSS"), statusKiB("VmHWM"),
                            simulatedCardWindowShown() ? 1 : 0, autoTestRunning(window) ? 1 : 0);
                std::fflush(stdout);
                _exit(0);
            });
        });
    });
}

using ShowWindow = std::unique_ptr<QWidget> (*)();

// The window a kind shows without the tester; null for the tester's own kinds.
ShowWindow floorWindow(const std::string& kind) {
    if (kind == "empty") {
        return floor_windows::showEmpty;
    }
    if (kind == "one-label") {
        return floor_windows::showOneLabel;
    }
    if (kind == "layout") {
        return floor_windows::showDesignedLayout;
    }
    return nullptr;
}

bool isTester(const std::string& kind) {
    return kind == "tester" || kind == "tester-simulated";
}

int runKind(const std::string& kind, char* program, const std::function<void(QWidget&)>& watch) {
    if (isTester(kind)) {
        char simulated[] = "--simulated";
        char* args[] = {program, kind == "tester" ? nullptr : simulated, nullptr};
        int count = kind == "tester" ? 1 : 2;
        return runProgram(count, args, driver::startProgram(count, args), runWindowsModule, watch);
    }
    int count = 1;
    char* args[] = {program, nullptr};
    QApplication app(count, args);
    const std::unique_ptr<QWidget> window = floorWindow(kind)();
    watch(*window);
    return QApplication::exec();
}

int usage() {
    std::fputs("usage: startup_probe start KIND | run SECONDS KIND [auto-test]\n"
               "  KIND: tester | tester-simulated | empty | one-label | layout\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "start") == 0) {
        if (!isTester(argv[2]) && !floorWindow(argv[2])) {
            return usage();
        }
        return runKind(argv[2], argv[0], watchFirstPaint);
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "run") == 0) {
        const int seconds = std::atoi(argv[2]);
        const bool autoTest = argc == 5 && std::strcmp(argv[4], "auto-test") == 0;
        if (seconds < 1 || (argc == 5 && !autoTest) ||
            (!isTester(argv[3]) && !floorWindow(argv[3])) || (autoTest && !isTester(argv[3]))) {
            return usage();
        }
        return runKind(argv[3], argv[0], [seconds, autoTest](QWidget& window) {
            measureAfterFirstPaint(window, seconds, autoTest);
        });
    }
    return usage();
}
