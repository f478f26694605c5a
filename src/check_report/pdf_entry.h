#pragma once

#include "check/record.h"

#include <string>

// What the PDF module exports, with C linkage, and the report loads by name: the record
// drawn as PDF into bytes, or false with why in error.

namespace check_report {
inline constexpr const char* kReportPdfEntry = "korvix_report_pdf";
using ReportPdfEntry = bool (*)(const check::CheckRecord* record, std::string* bytes,
                                std::string* error);
} // namespace check_report
