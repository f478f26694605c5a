#pragma once

class QWidget;

namespace toolkit {

// What a fixed-size window's frame offers: a title and a border always; the system menu
// with the close box, and the minimise and maximise buttons, as given.
struct FrameButtons {
    bool controlBox = true;
    bool minimize = true;
    bool maximize = false;
};

// Asks the window manager to draw and allow on the window's frame what `buttons` say and
// nothing more (Motif hints: decorations and functions both; a fixed size is never
// resized). Qt's own hints set the functions but, for a window with a title and no
// buttons, no decorations, so a window manager draws every button. Only on X11, and
// before the window is first shown; elsewhere nothing.
void setFrameHints(QWidget& window, FrameButtons buttons);

// Asks the window manager to leave the window out of the task bar (EWMH
// _NET_WM_STATE_SKIP_TASKBAR): in the window's state before it is shown, once however
// often it is shown, and by message while it is. Only on X11; elsewhere nothing.
void keepOutOfTaskbar(QWidget& window);

} // namespace toolkit
