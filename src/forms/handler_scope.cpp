/*
 * Counts nested handler runs in a static depth and queues one settle function per owner while the
 * count is above zero, running the queue when it returns to zero or on request.
 */
#include "forms/handler_scope.h"

#include <algorithm>
#include <utility>

namespace forms {

HandlerScope::~HandlerScope() {
    if (--depth_ == 0) {
        settleNow();
    }
}

void HandlerScope::whenSettled(const void* owner, std::function<void()> settle) {
    if (!active()) {
        settle();
        return;
    }
    const auto known = std::find_if(waiting_.begin(), waiting_.end(),
                                    [owner](const Waiting& w) { return w.owner == owner; });
    if (known == waiting_.end()) {
        waiting_.push_back({owner, std::move(settle)});
    } else {
        // Replaced in place, so the owner keeps its first position in the order.
        known->settle = std::move(settle);
    }
}

void HandlerScope::forget(const void* owner) {
    std::erase_if(waiting_, [owner](const Waiting& w) { return w.owner == owner; });
}

void HandlerScope::settleNow() {
    std::vector<Waiting> due;
    // Emptied before the walk: a settle function may queue again without disturbing the loop.
    due.swap(waiting_);
    for (const Waiting& w : due) {
        w.settle();
    }
}

} // namespace forms
