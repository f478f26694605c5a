#pragma once

#include "card/address.h"
#include "check/card_check.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace check {

// One check as it is filed: who, what, when, on which card, and what was found.
struct CheckRecord {
    std::string tester;  // program name and version
    std::string started; // ISO 8601 with the zone
    long long durationMs = 0;
    std::int16_t base = card::kFirstBase;
    std::vector<std::string> wiring;
    std::string serial;
    std::string operatorName;
    std::string driver; // the library's path, or "simulated"
    // What the record must say besides the verdict, such as the kernel's claims on the
    // card's ports having been unreadable; empty when there is nothing.
    std::string note;
    CheckResult result;
};

// The time now as ISO 8601 with the local zone: 2026-12-22T05:54:10+01:00.
std::string isoTimeNow();

// The short table of the pins for a terminal: the verdict, then one line a pin.
std::string resultTable(const CheckRecord& record);

// The name a record is filed under, without an ending: the serial, the date and time the
// check started and the verdict, as "K-0042_2026-12-22_110033_fail". A character a file
// name cannot hold on every system becomes "_"; no serial is "no-serial".
std::string fileName(const CheckRecord& record);
// The first of name, name-2, name-3, ... that taken says is free: a report filed never
// replaces an earlier one.
std::string freeName(const std::string& name,
                     const std::function<bool(const std::string& candidate)>& taken);

} // namespace check
