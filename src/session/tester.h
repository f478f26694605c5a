#pragma once

#include "commands/window_start.h"

// The program's windows: the main window on the way to the card, or the Card Check or the
// Input Monitor alone; runs the toolkit until they close. The windows' module runs this.
int runWindows(WindowStart& start);
