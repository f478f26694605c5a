#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace toolkit {

// Held while a designed window's handler runs, from the event that started it to its
// end, nested runs included. What a window is asked to show or hide meanwhile settles
// once: at the end of the outermost run, or before a message box opens, so a window
// hidden and shown again within one handler is never unmapped and mapped again (under a
// window manager that can leave it unmapped while the toolkit thinks it shown).
class HandlerScope {
public:
    HandlerScope() { ++depth_; }
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

    static bool active() { return depth_ > 0; }
    // Runs `settle` once the running handler ends (once per owner however often it is
    // asked), or at once where none runs. Dropped if owner goes first.
    static void whenSettled(QObject* owner, std::function<void()> settle);
    // Settles what waits now: a box is about to open.
    static void settleNow();

private:
    struct Waiting {
        QPointer<QObject> owner;
        std::function<void()> settle;
    };
    static inline int depth_ = 0;
    static inline std::vector<Waiting> waiting_;
};

} // namespace toolkit
