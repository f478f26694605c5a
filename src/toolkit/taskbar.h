#pragma once

class QWidget;

namespace toolkit {

// Asks the window manager to leave the window out of the task bar (EWMH
// _NET_WM_STATE_SKIP_TASKBAR): in the window's state before it is first shown, and by
// message once it is. Only on X11; elsewhere nothing.
void keepOutOfTaskbar(QWidget& window);

} // namespace toolkit
