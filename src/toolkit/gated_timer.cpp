/*
 * Passes a repeating timer's timeouts on as tick() unless a modal box is open; a beat skipped that
 * way is not made up later.
 */
#include "toolkit/gated_timer.h"

#include "toolkit/message_service.h"

namespace toolkit {

GatedTimer::GatedTimer(const QString& name, bool enabled, QObject* parent)
    : QObject(parent) {
    setObjectName(name);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kInterval);
    connect(&timer_, &QTimer::timeout, this, &GatedTimer::fire);
    setEnabled(enabled);
}

void GatedTimer::setEnabled(bool enabled) {
    if (!enabled) {
        timer_.stop();
    } else if (!timer_.isActive()) {
        timer_.start();
    }
}

void GatedTimer::fire() {
    // fire() can also be called directly, so a stopped timer is checked for here.
    if (timer_.isActive() && !ModalScope::active()) {
        emit tick();
    }
}

} // namespace toolkit
