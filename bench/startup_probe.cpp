// One start of the tester (as installed, or with --simulated), or of a minimal Qt Widgets
// program built in the same tree: one empty window ("minimal"), or one window with a line
// of text ("minimal-text", the toolkit's own cost of showing any text: the font
// database). Prints two CLOCK_MONOTONIC times, in ns: when the main window was first
// exposed (mapped, on X), and when that first paint was done; then ends at once.
//
//   startup_probe tester|tester-simulated|minimal|minimal-text
#include "commands/program.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

long long now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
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

void watch(QWidget& window) {
    static FirstExpose filter;
    window.windowHandle()->installEventFilter(&filter);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::strcmp(argv[1], "tester") == 0) {
        char* args[] = {argv[0], nullptr};
        int count = 1;
        return runProgram(count, args, driver::startProgram(count, args), runWindowsModule, watch);
    }
    if (argc == 2 && std::strcmp(argv[1], "tester-simulated") == 0) {
        char simulated[] = "--simulated";
        char* args[] = {argv[0], simulated, nullptr};
        int count = 2;
        return runProgram(count, args, driver::startProgram(count, args), runWindowsModule, watch);
    }
    if (argc == 2 &&
        (std::strcmp(argv[1], "minimal") == 0 || std::strcmp(argv[1], "minimal-text") == 0)) {
        QApplication app(argc, argv);
        QWidget window;
        window.resize(380, 372);
        if (std::strcmp(argv[1], "minimal-text") == 0) {
            new QLabel(QStringLiteral("Base Address"), &window);
        }
        window.show();
        watch(window);
        return QApplication::exec();
    }
    std::fputs("usage: startup_probe tester|tester-simulated|minimal|minimal-text\n", stderr);
    return 2;
}
