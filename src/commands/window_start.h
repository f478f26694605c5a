#pragma once

#include "commands/command_line.h"
#include "driver/real_card.h"

#include <functional>
#include <memory>

class QWidget;

// What the program hands its windows, which live in a module of their own (Qt Widgets)
// that the program loads only to open one: the windows asked for, the real card as the
// privileged start left it, and whether the port capability was used then.
struct WindowStart {
    WindowCommand command;
    std::unique_ptr<driver::RealCard> realCard;
    bool grantAtStart = false;
    // Runs once the first window has been asked to show; the start-up benchmark uses it.
    std::function<void(QWidget&)> afterShow;
};

// The windows' module's entry, with C linkage: runs them until they close.
inline constexpr const char* kWindowsEntry = "korvix_run_windows";
using WindowsEntry = int (*)(WindowStart* start);
