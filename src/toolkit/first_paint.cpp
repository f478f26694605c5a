/*
 * Watches a window through an event filter until its first paint event, then queues the actions
 * held so far; later ones are queued directly. The object is the window's child, so calls still
 * queued are dropped when the window is destroyed.
 */
#include "toolkit/first_paint.h"

#include <QEvent>
#include <QWidget>

#include <utility>

namespace toolkit {

FirstPaint::FirstPaint(QWidget& window)
    : QObject(&window) {
    window.installEventFilter(this);
}

FirstPaint& FirstPaint::of(QWidget& window) {
    if (auto* existing = window.findChild<FirstPaint*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *existing;
    }
    return *new FirstPaint(window);
}

void FirstPaint::then(std::function<void()> run) {
    if (painted_) {
        QMetaObject::invokeMethod(this, std::move(run), Qt::QueuedConnection);
    } else {
        waiting_.push_back(std::move(run));
    }
}

bool FirstPaint::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        watched->removeEventFilter(this);
        // The filter runs before the window has handled the paint, so the actions are queued here,
        // not called.
        for (auto& run : std::exchange(waiting_, {})) {
            QMetaObject::invokeMethod(this, std::move(run), Qt::QueuedConnection);
        }
    }
    return false;
}

} // namespace toolkit
