#pragma once

#include "driver/privilege.h"

#include <functional>

class QWidget;

// The whole program after its privileged start (driver::startProgram, first in main):
// reads the command line, starts the toolkit, opens the main window on the way to the card
// and runs until the window closes. afterShow, when given, runs once the main window has
// been asked to show; the start-up benchmark uses it.
int runTester(int argc, char* argv[], driver::ProgramStart start,
              const std::function<void(QWidget&)>& afterShow = {});
