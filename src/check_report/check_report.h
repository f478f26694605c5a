#pragma once

#include "card/refusal.h"
#include "check/record.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace check_report {

// The files a Card Check is filed as, free of Qt.
std::string json(const check::CheckRecord& record);
std::string junit(const check::CheckRecord& record);
// Self-contained: styles and the picture of the pins inline, nothing fetched.
std::string html(const check::CheckRecord& record);
// Through Qt's own PDF writer, in a module of its own that links Qt Gui alone and is
// loaded only now; refused with why where it cannot be drawn.
card::OrRefused<std::string> pdf(const check::CheckRecord& record);

// A report's format, known by the file's ending.
struct Format {
    std::string_view ending; // ".pdf"
    std::string_view name;   // "PDF"
    card::OrRefused<std::string> (*write)(const check::CheckRecord& record);
};
// Every format --report and the window's "Save report" write, in the order offered.
const std::vector<Format>& reportFormats();
// The format a file's name ends in; none for any other.
const Format* reportFormatFor(std::string_view path);
// ".pdf or .html", as the formats are named to the user.
std::string reportEndings();

// A colour as the reports and the window draw it.
struct Colour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::string hex() const; // "#2ea043"
};
// How each result is coloured in the picture of the pins.
Colour colourOf(check::Outcome outcome);
// How the verdict is coloured, in the reports and the window.
Colour verdictColour(check::Verdict verdict);

// The facts every report starts with, in order: Program, Date, Operator, Serial, Driver,
// Base, Wiring, and the Note where the record has one.
std::vector<std::pair<std::string, std::string>> facts(const check::CheckRecord& record);
// The pins a result names, "A2, B2".
std::string withText(const check::PinResult& pin);
// The pins named as suspects, "A3, B3"; empty for none.
std::string suspectsText(const check::PinResult& pin);

// The JSON's layout, its "schema" field: 2 added the probe (plug_found, wiring_auto,
// probe_vectors), the margin pass (margin_settle_us, margin_vectors), settle_us, repeat,
// hint and each pin's suspects; 1, without the field, had none of these.
inline constexpr int kJsonSchema = 2;

// Text as valid UTF-8: each byte that is not is replaced by U+FFFD, as a reader would.
std::string validUtf8(std::string_view text);

} // namespace check_report
