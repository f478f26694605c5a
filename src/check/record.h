#pragma once

#include "card/address.h"
#include "check/card_check.h"

#include <chrono>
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

// What a record says of a check before it runs: on which card, with which plug (empty
// where the check is to find the plug), for which serial number, run by whom.
struct RecordStart {
    std::int16_t base = card::kFirstBase;
    std::vector<std::string> wiring;
    std::string serial;
    std::string operatorName;
};
// A check's record as it begins, the one way the headless check and the window make it:
// the program and its version, the time now, and what it starts with. The driver, the
// note and the result are the caller's to fill in as the check goes.
CheckRecord beginRecord(RecordStart start);
// The record of a check that has ended: its result, how long it took, and the plug the
// check found where it was to find one.
void finishRecord(CheckRecord& record, CheckResult result,
                  std::chrono::steady_clock::duration took);

// The short table of the pins for a terminal: the verdict, then one line a pin.
std::string resultTable(const CheckRecord& record);

// The name a record is filed under, without an ending: the serial, the date and time the
// check started and the verdict, as "K-0042_2026-12-22_110033_fail". A character a file
// name cannot hold on every system becomes "_"; no serial is "no-serial", and a serial
// longer than 64 characters is cut there.
std::string fileName(const CheckRecord& record);
// The first of name, name-2, name-3, ... that taken says is free: a report filed never
// replaces an earlier one.
std::string freeName(const std::string& name,
                     const std::function<bool(const std::string& candidate)>& taken);

} // namespace check
