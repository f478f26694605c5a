/*
 * Ties a settle action to its owner through a QPointer, tested when the action runs, and leaves
 * the timing to forms::HandlerScope.
 */
#include "toolkit/handler_scope.h"

#include <QPointer>

#include <utility>

namespace toolkit {

void HandlerScope::whenSettled(QObject* owner, std::function<void()> settle) {
    forms::HandlerScope::whenSettled(
        owner, [alive = QPointer<QObject>(owner), settle = std::move(settle)] {
            if (alive) {
                settle();
            }
        });
}

} // namespace toolkit
