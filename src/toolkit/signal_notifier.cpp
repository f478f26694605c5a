/*
 * Turns a signal reported through a file descriptor into an orderly end of the event loop: windows
 * closed, callback run, exit status set. Without a descriptor no notifier is made and nothing here
 * runs.
 */
#include "toolkit/signal_notifier.h"

#include "shutdown/shutdown.h"

#include <QApplication>
#include <QSocketNotifier>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <utility>

namespace toolkit {

SignalNotifier::SignalNotifier(std::function<void()> afterClose, QObject* parent)
    : QObject(parent)
    , afterClose_(std::move(afterClose)) {
    shutdown::install();
    if (shutdown::notifyFd() >= 0) {
        notifier_ = new QSocketNotifier(shutdown::notifyFd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &SignalNotifier::onSignal);
    }
}

SignalNotifier::~SignalNotifier() = default;

void SignalNotifier::onSignal() {
#ifndef _WIN32
    char drained[16];
    while (read(shutdown::notifyFd(), drained, sizeof drained) > 0) {
    }
#endif
    // Closing a window may run a nested event loop, where a further signal would otherwise start
    // this again.
    notifier_->setEnabled(false);
    // The windows' own close paths, as a click on their close buttons would run them.
    QApplication::closeAllWindows();
    if (afterClose_) {
        afterClose_();
    }
    // Asked for outright, since a window can refuse to close.
    QCoreApplication::exit(shutdown::exitStatus(shutdown::requested()));
}

} // namespace toolkit
