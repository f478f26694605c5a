/*
 * Builds the record of one check in two steps, before and after the check runs, and turns it into
 * a terminal table and a file name. beginRecord comes first; finishRecord then adds the result,
 * the duration and, where the plug was probed, the wiring. resultTable and fileName only read the
 * record, and both need the verdict that finishRecord stores. freeName knows nothing of records:
 * it takes a name and asks the caller's predicate which variant is free.
 */
#include "check/record.h"

#include "card/hex_text.h"
#include "timestamp/timestamp.h"
#include "version/version.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace check {

CheckRecord beginRecord(RecordStart start) {
    CheckRecord record;
    record.tester = version::kProgramAndNumber;
    record.started = timestamp::isoNow();
    record.base = start.base;
    record.wiring = std::move(start.wiring);
    record.serial = std::move(start.serial);
    record.operatorName = std::move(start.operatorName);
    return record;
}

void finishRecord(CheckRecord& record, CheckResult result,
                  std::chrono::steady_clock::duration took) {
    record.result = std::move(result);
    record.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    // Read through record.result, since result itself has been moved from by now. A plug the
    // caller named keeps the wiring given at the start.
    if (record.result.plugFromProbe) {
        record.wiring = record.result.plug.names();
    }
}

std::string resultTable(const CheckRecord& record) {
    const CheckResult& r = record.result;
    std::string table = "Card Check at ";
    table += card::hexText(unsigned(record.base));
    table += " hex: ";
    table += verdictCaption(r.verdict);
    table += "\n";
    if (!record.note.empty()) {
        table += "Note: " + record.note + "\n";
    }
    if (r.verdict == Verdict::NotTested) {
        return table + "Not tested: " + r.reason + "\n";
    }
    // How it was checked, as every record gives it.
    table += "Plug " + (r.plug.empty() ? std::string("none") : r.plug.text()) +
             (r.plugFromProbe ? " (as found)" : "") + ", settle " +
             std::to_string(r.settleMicroseconds) + " us (margin pass " +
             std::to_string(r.marginSettleMicroseconds) + " us), " + std::to_string(r.vectors) +
             " vectors in " + std::to_string(r.repeat) + (r.repeat == 1 ? " run" : " runs") + "\n";
    if (!r.hint.empty()) {
        table += "Hint: " + r.hint + "\n";
    }
    table += "pin  result      with\n";
    for (int pin = 0; pin < card::kLines; ++pin) {
        const PinResult& p = r.pins[std::size_t(pin)];
        std::string with;
        for (const int other : p.with) {
            if (!with.empty()) {
                with += ',';
            }
            with += card::lineName(other);
        }
        if (!p.suspects.empty()) {
            with += "suspects ";
            for (std::size_t i = 0; i < p.suspects.size(); ++i) {
                with += (i ? "," : "") + card::lineName(p.suspects[i]);
            }
        }
        std::string line = card::lineName(pin) + "   " + outcomeName(p.outcome);
        // The heading's last column starts at offset 17, so each line is padded to there; a longer
        // outcome name still gets one space.
        line.resize(std::max<std::size_t>(line.size() + 1, 17), ' ');
        table += line + with + "\n";
    }
    return table;
}

std::string fileName(const CheckRecord& record) {
    std::string serial = record.serial.empty() ? "no-serial" : record.serial;
    // Goes byte by byte, so a UTF-8 character of two bytes becomes two underscores.
    for (char& c : serial) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.';
        c = kept ? c : '_';
    }
    // serial is never empty here, because an empty one was replaced by "no-serial", so front() is
    // valid.
    if (serial.front() == '.') {
        serial.front() = '_'; // never a hidden file
    }
    // A file name holds 255 bytes; a serial as long as that would leave no room for the
    // date and the verdict. The record has the whole of it.
    constexpr std::size_t kLongestSerial = 64;
    serial.resize(std::min(serial.size(), kLongestSerial));
    // 2026-12-22T11:00:33+01:00 -> 2026-12-22_110033
    std::string when;
    // The first 19 characters end with the seconds, which drops the zone.
    for (std::size_t i = 0; i < record.started.size() && i < 19; ++i) {
        const char c = record.started[i];
        when += c == 'T' ? '_' : c;
    }
    // Only what follows the date and its underscore, 11 characters, loses its colons; the min
    // keeps the iterator in range for a shorter time.
    when.erase(std::remove(when.begin() + std::min<std::size_t>(when.size(), 11), when.end(), ':'),
               when.end());
    return serial + "_" + when + "_" + verdictName(record.result.verdict);
}

std::string freeName(const std::string& name,
                     const std::function<bool(const std::string& candidate)>& taken) {
    std::string candidate = name;
    for (int n = 2; taken(candidate); ++n) {
        // Built from name each time, so the third try is name-3 and not name-2-3.
        candidate = name + "-" + std::to_string(n);
    }
    return candidate;
}

} // namespace check
