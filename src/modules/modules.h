#pragma once

#include "card/refusal.h"

#include <string>

namespace modules {

// The program's modules: its windows, which link Qt Widgets, and its PDF writer, which
// links Qt Gui; a headless command loads neither unless a PDF is asked for.
inline constexpr const char* kWindows = "korvix_window_module";
inline constexpr const char* kReportPdf = "korvix_report_pdf";

// The folder the modules are loaded from: with the port capability (secure mode) the
// absolute folder they were installed in, as compiled in, never one the environment or
// the program's own path could name; otherwise that folder's place relative to the
// running program (the build tree, a staged install).
std::string folder();

// The function entry of module name (kWindows, kReportPdf), loaded once and kept
// loaded; refused with why.
card::OrRefused<void*> entry(const std::string& name, const char* entry);

} // namespace modules
