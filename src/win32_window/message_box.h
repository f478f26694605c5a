#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace win32 {

enum class BoxIcon { None, Information, Warning };

// One modal box with an OK button, as the windows show it. Its text may end lines with a
// carriage return alone.
struct Box {
    std::wstring text;
    std::wstring title;
    BoxIcon icon = BoxIcon::None;
};

// Shows the box and returns once the user has dismissed it. It is modal to the whole
// program: every other window of it is disabled while it is open, and enabled again
// after as it was. The beats are silent meanwhile, and boxes posted meanwhile wait.
void showBox(HWND owner, const Box& box);

// Shows the box once the handler that is running has finished, and never inside another
// box: while one is open it waits, in order, and is shown after the last one closes.
void postBox(HWND owner, Box box);

// Runs work from the message loop, after the handler that is running has finished: what a
// driver call must not do inside itself.
void post(std::function<void()> work);

// True while a box is open.
bool boxOpen();

} // namespace win32
