#pragma once

#include "placement/placement.h"

#include <QMargins>
#include <QRect>

class QWidget;

namespace toolkit {

// Marks a control that a window opened later leaves in sight before anything else: the
// main window's address box and lock toggle.
void keepUncovered(QWidget& control);

enum class Stacking {
    AsShown,          // a window the technician asked for, on top
    UnderWhenCovering // a window the program opens on its own: below `beside` where it covers
};

// Places a top-level window that is about to be shown among the windows already open (see
// placement::place): it covers the least of `beside`, its controls marked keepUncovered
// first, then of the other visible windows in the order they were made; it goes beside
// `beside` where the screen has room, and is no larger than the screen where its minimum
// allows. With no `beside` and nothing open it is centred. Under a window manager a frame is
// known only once the window is mapped: `beside`'s is assumed until then, and the window is
// placed again with its own. Returns whether it covers some of what is open.
bool placeNewWindow(QWidget& window, QWidget* beside = nullptr,
                    Stacking stacking = Stacking::AsShown);

// The rule's answer for `window` within `available`, framed by `frame`, among the windows
// open now; nothing is moved.
placement::Placement placementFor(const QWidget& window, const QWidget* beside, QRect available,
                                  QMargins frame);

} // namespace toolkit
