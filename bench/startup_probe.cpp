// One start of the tester, or of a minimal Qt Widgets program built in the same tree:
// one empty window ("minimal"), or one window with a line of text ("minimal-text", the
// toolkit's own cost of showing any text: the font database). Prints the
// CLOCK_MONOTONIC time, in ns, once the main window has been exposed and painted for the
// first time, then ends at once: what is measured is exec to first shown.
//
//   startup_probe tester|minimal|minimal-text
#include "app/tester.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

class FirstExpose final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            // Runs once the expose, and the paint it brings, are done.
            QTimer::singleShot(0, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("%lld\n",
                            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                _exit(0);
            });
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
        return runTester(count, args, watch);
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
    std::fputs("usage: startup_probe tester|minimal|minimal-text\n", stderr);
    return 2;
}
