#pragma once

#include <functional>
#include <vector>

namespace forms {

// Held by a view while one of the designed windows' handlers runs, from the event that
// started it to its end, nested runs included. What a window is asked to show or hide
// meanwhile settles once: at the end of the outermost run, or before a box opens, so a
// window hidden and shown again within one handler is never unmapped and mapped again.
class HandlerScope {
public:
    HandlerScope() { ++depth_; }
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

    static bool active() { return depth_ > 0; }
    // Runs `settle` once the running handler ends (once per owner, the last asked), or at
    // once where none runs.
    static void whenSettled(const void* owner, std::function<void()> settle);
    // The owner is going: what it left waiting is dropped.
    static void forget(const void* owner);
    // Settles what waits now: a box is about to open.
    static void settleNow();

private:
    struct Waiting {
        const void* owner;
        std::function<void()> settle;
    };
    static inline int depth_ = 0;
    static inline std::vector<Waiting> waiting_;
};

} // namespace forms
