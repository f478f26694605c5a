#pragma once

#include "check/record.h"

#include <string>

// What the PDF module exports, with C linkage, and the report loads by name: the record
// drawn as PDF into bytes, or false with why in error.
#if defined(_WIN32)
#define KORVIX_MODULE_EXPORT __declspec(dllexport)
#else
#define KORVIX_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace check_report {
inline constexpr const char* kReportPdfEntry = "korvix_report_pdf";
using ReportPdfEntry = bool (*)(const check::CheckRecord* record, std::string* bytes,
                                std::string* error);
} // namespace check_report
