#pragma once

#include "forms/handler_scope.h"

#include <QObject>

#include <functional>

namespace toolkit {

// Held while a designed window's handler runs, from the event that started it to its
// end, nested runs included. What a window is asked to show or hide meanwhile settles
// once: at the end of the outermost run, or before a message box opens, so a window
// hidden and shown again within one handler is never unmapped and mapped again (under a
// window manager that can leave it unmapped while the toolkit thinks it shown).
class HandlerScope {
public:
    HandlerScope() = default;

    static bool active() { return forms::HandlerScope::active(); }
    // Runs `settle` once the running handler ends (once per owner however often it is
    // asked), or at once where none runs. Dropped if owner goes first.
    static void whenSettled(QObject* owner, std::function<void()> settle);
    // Settles what waits now: a box is about to open.
    static void settleNow() { forms::HandlerScope::settleNow(); }

private:
    forms::HandlerScope scope_;
};

} // namespace toolkit
