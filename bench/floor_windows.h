#pragma once

#include <memory>

class QWidget;

// The windows the tester's start-up is measured against. Each is shown before it is
// returned; none has any logic, timer or card behind it.
namespace floor_windows {

// An empty window of the main window's size.
std::unique_ptr<QWidget> showEmpty();

// The same window with one line of text in the application's default font: the toolkit's
// own cost of showing any text (the font database, one face).
std::unique_ptr<QWidget> showOneLabel();

// The main window as designed and nothing else: the same controls, texts, fonts and
// places, built from the same table in the same way (the designed faces resolved once,
// the window's own font the default while its controls are made), in its start state,
// centred on the screen. No handler, no clock, no settings dialog, no card: what any
// program showing this window has to do.
std::unique_ptr<QWidget> showDesignedLayout();

} // namespace floor_windows
