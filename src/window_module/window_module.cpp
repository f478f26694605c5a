// The program's windows as a module of their own, the one part of the program that links
// Qt Widgets: the program loads it only to open a window, after its privileged start.
#include "modules/module_export.h"
#include "session/tester.h"

extern "C" KORVIX_MODULE_EXPORT int korvix_run_windows(WindowStart* start) {
    return runWindows(*start);
}
