/*
 * Renders one check record as JSON, JUnit XML, an HTML page or PDF bytes, and finds the report
 * format a path asks for by its ending. The JUnit and HTML writers both take their general data
 * from facts, and text they escape is first made valid UTF-8, while json leaves bad bytes to the
 * library's dump. The PDF comes from a function looked up in a module at run time, so its writer
 * can refuse where the others always return text. reportFormats is the one table behind both the
 * choice by ending and the list of endings.
 */
#include "check_report/check_report.h"

#include "card/hex_text.h"
#include "card/lines.h"
#include "check_report/pdf_entry.h"
#include "modules/modules.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>

namespace check_report {
namespace {

using check::CheckRecord;
using check::Outcome;

std::string baseText(const CheckRecord& r) {
    return card::hexText(unsigned(r.base));
}

// The pins a short or a crossed wire involves; a marginal pin names them where it is one
// side of a short that takes time to act.
bool hasWith(const check::PinResult& pin) {
    // A short or a crossed wire counts even with an empty list, so its JSON then has an empty
    // "with" array. json and junit ask this before they give the list.
    return pin.outcome == Outcome::Short || pin.outcome == Outcome::Crossed ||
           (pin.outcome == Outcome::Marginal && !pin.with.empty());
}

// The length of the UTF-8 sequence starting text[at], or 0 where none is valid.
std::size_t sequenceAt(std::string_view text, std::size_t at) {
    // Through unsigned char, because plain char may be signed and bytes from 0x80 up would then
    // compare as negative.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    // 0x80 to 0xBF can only continue a sequence, 0xC0 and 0xC1 would only start overlong ones, and
    // leads above 0xF4 lie beyond Unicode's range; all of these get 0.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // A sequence cut off by the end of the text is invalid, and stopping here keeps the reads
    // below inside it.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // One-byte sequences have returned already, so there is a second byte. Some leads narrow its
    // range: E0 80 80 is overlong, ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would
    // be U+110000.
    const unsigned char second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return 0; // overlong, a surrogate, or beyond U+10FFFF
    }
    return length;
}

// Characters XML 1.0 cannot carry at all: the C0 controls but tab, line feed and carriage
// return, and U+FFFE and U+FFFF. Left out, as Qt's own writer leaves them out.
bool xmlForbids(std::string_view sequence) {
    if (sequence.size() == 1) {
        const char c = sequence[0];
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    }
    return sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF";
}

// Where escaped text will stand. An XML reader turns a raw tab or line break in an attribute into
// a space, so there they are written as character references; in element text they stay as they
// are.
enum class Xml { Text, Attribute };

std::string xmlEscaped(std::string_view raw, Xml where) {
    // Made valid first, so that sequenceAt cannot return 0 below: the loop would then stop
    // advancing.
    const std::string text = validUtf8(raw);
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceAt(text, at);
        const std::string_view sequence(text.data() + at, length);
        at += length;
        if (xmlForbids(sequence)) {
            continue;
        }
        // The first byte is enough to tell, since the characters escaped are all ASCII and a
        // longer sequence starts at 0x80 or above.
        const char c = sequence[0];
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (where == Xml::Attribute && c == '\t') {
            out += "&#9;";
        } else if (where == Xml::Attribute && c == '\n') {
            out += "&#10;";
        } else if (where == Xml::Attribute && c == '\r') {
            out += "&#13;";
        } else {
            out += sequence;
        }
    }
    return out;
}

std::string htmlEscaped(std::string_view raw) {
    std::string out;
    // Single bytes will do here: the characters escaped are ASCII and never occur inside a longer
    // UTF-8 sequence. The apostrophe is kept, so a value put in an attribute needs double quotes
    // around it.
    for (const char c : validUtf8(raw)) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Seconds with three decimals, whatever the locale.
std::string seconds(long long ms) {
    const bool negative = ms < 0;
    // Negated as unsigned, because the lowest long long has no positive counterpart and negating
    // it as signed would overflow.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(ms) : static_cast<unsigned long long>(ms);
    std::string fraction = std::to_string(magnitude % 1000);
    // Pads the fraction to three digits: 7 ms is "0.007", 12345 ms is "12.345" and -1500 ms is
    // "-1.500".
    fraction.insert(0, 3 - fraction.size(), '0');
    return (negative ? "-" : "") + std::to_string(magnitude / 1000) + "." + fraction;
}

// A small writer of indented XML, four spaces a level, as JUnit readers take it.
class XmlWriter {
public:
    XmlWriter() { out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"; }

    // Leaves the tag without its ">", so that attributes can still follow; the next start,
    // characters or end completes it. The indent is taken before the push, so the root stands at
    // the margin.
    void start(std::string_view name) {
        closeStart();
        out_ += "\n" + std::string(4 * open_.size(), ' ') + "<" + std::string(name);
        open_.push_back({std::string(name), false});
        inStart_ = true;
    }
    // Belongs directly after start or another attribute, while the tag is still open; after a
    // child or text it would land in the element's content.
    void attribute(std::string_view name, std::string_view value) {
        out_ += " " + std::string(name) + "=\"" + xmlEscaped(value, Xml::Attribute) + "\"";
    }
    void characters(std::string_view text) {
        closeStart();
        out_ += xmlEscaped(text, Xml::Text);
        // Tells end to put the closing tag right behind the text, because a line break and indent
        // there would become part of it. Needs an open element.
        open_.back().text = true;
    }
    void end() {
        // A copy, because pop_back destroys the original and the name is still needed for the
        // closing tag.
        const Open element = open_.back();
        open_.pop_back();
        // The tag is still open, so the element has no content and closes itself.
        if (inStart_) {
            out_ += "/>";
            inStart_ = false;
        } else if (element.text) {
            out_ += "</" + element.name + ">";
        } else {
            // After the pop, the depth is that of the element's own start tag, so the two line up.
            out_ += "\n" + std::string(4 * open_.size(), ' ') + "</" + element.name + ">";
        }
    }
    // Closes no elements: each start must have had its end by now.
    std::string finish() { return out_ + "\n"; }

private:
    struct Open {
        std::string name;
        bool text;
    };
    void closeStart() {
        if (inStart_) {
            out_ += ">";
            inStart_ = false;
        }
    }

    std::string out_;
    // The elements not yet ended, outermost first; their number is the depth of the indent.
    std::vector<Open> open_;
    // True while the latest start tag still lacks its ">".
    bool inStart_ = false;
};

// The text with each %1, %2, ... replaced by its value, in one pass.
std::string filled(std::string_view pattern, std::initializer_list<std::string> values) {
    const std::vector<std::string> args(values);
    std::string out;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        // A "%" with no digit from 1 to 9 behind it, or with a number that has no value, is copied
        // as it is. Values are not searched again: "%1 %2" with "%2" and "x" gives "%2 x". Only
        // one digit is read, so "%10" is the first value and a "0".
        if (pattern[at] == '%' && at + 1 < pattern.size() && pattern[at + 1] >= '1' &&
            pattern[at + 1] <= '9' && std::size_t(pattern[at + 1] - '1') < args.size()) {
            out += args[std::size_t(pattern[at + 1] - '1')];
            ++at;
        } else {
            out += pattern[at];
        }
    }
    return out;
}

// Gives html the same signature as pdf, so that both fit the table in reportFormats.
card::OrRefused<std::string> htmlWriter(const CheckRecord& r) {
    return html(r);
}

} // namespace

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceAt(text, at);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so a good character behind a broken sequence survives: C3
            // followed by "A" becomes U+FFFD and "A". Each bad byte grows to three, so the result
            // can be longer than what was reserved.
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string Colour::hex() const {
    // Room for "#", six digits and the closing zero, which is enough for parts from 0 to 255.
    // {192, 0, 0} gives "#c00000".
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", red, green, blue);
    return text;
}

Colour verdictColour(check::Verdict verdict) {
    return verdict == check::Verdict::Pass   ? Colour{0, 128, 0}
           : verdict == check::Verdict::Fail ? Colour{192, 0, 0}
                                             : Colour{96, 96, 96};
}

// Several outcomes share a colour: Open, DeadPort and LatchNotCleared have one, Marginal and
// Intermittent another. Whoever shows these colours needs the symbol or the name beside them to
// tell the outcomes apart.
Colour colourOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Pass:
        return {46, 160, 67};
    case Outcome::StuckHigh:
    case Outcome::StuckLow:
        return {214, 39, 40};
    case Outcome::Short:
        return {255, 127, 14};
    case Outcome::Crossed:
        return {148, 103, 189};
    case Outcome::Open:
        return {140, 86, 75};
    case Outcome::Marginal:
    case Outcome::Intermittent:
        return {227, 119, 194};
    case Outcome::DeadPort:
    case Outcome::LatchNotCleared:
        return {140, 86, 75};
    case Outcome::NotTested:
        return {255, 255, 255};
    case Outcome::Unused:
        break;
    }
    return {200, 200, 200};
}

// The labelled values, in order, that become JUnit properties and the first table of the HTML
// page. A label changed here therefore changes a property's name as well. Values may be empty and
// are not escaped yet; only the note is left out when there is none.
std::vector<std::pair<std::string, std::string>> facts(const CheckRecord& r) {
    std::string wiring;
    for (const auto& cable : r.wiring) {
        wiring += (wiring.empty() ? "" : ",") + cable;
    }
    const check::CheckResult& c = r.result;
    // For a probed plug the wiring is what the probe found, as finishRecord stored it: "auto:
    // A-B,CL-CH", or "auto: none found".
    if (c.plugFromProbe) {
        wiring = "auto: " + (wiring.empty() ? std::string("none found") : wiring);
    }
    std::vector<std::pair<std::string, std::string>> listed{
        {"Program", r.tester}, {"Date", r.started},  {"Operator", r.operatorName},
        {"Serial", r.serial},  {"Driver", r.driver}, {"Base", baseText(r) + " hex"},
        {"Wiring", wiring}};
    // plugFound has three states: unset when no probe ran, set but empty when the probe found no
    // cable, and otherwise the plug.
    listed.emplace_back("Plug found", !c.plugFound           ? "not probed"
                                      : c.plugFound->empty() ? "none"
                                                             : c.plugFound->text());
    listed.emplace_back("Settle", std::to_string(c.settleMicroseconds) + " us, margin pass " +
                                      std::to_string(c.marginSettleMicroseconds) + " us");
    listed.emplace_back("Vectors", std::to_string(c.vectors) + " in " + std::to_string(c.repeat) +
                                       (c.repeat == 1 ? " run" : " runs") + ", probe " +
                                       std::to_string(c.probeVectors) + ", margin pass " +
                                       std::to_string(c.marginVectors));
    if (!r.note.empty()) {
        listed.emplace_back("Note", r.note);
    }
    return listed;
}

std::string withText(const check::PinResult& pin) {
    std::string names;
    for (const int other : pin.with) {
        names += (names.empty() ? "" : ", ") + card::lineName(other);
    }
    return names;
}

std::string suspectsText(const check::PinResult& pin) {
    std::string names;
    for (const int other : pin.suspects) {
        names += (names.empty() ? "" : ", ") + card::lineName(other);
    }
    return names;
}

std::string json(const CheckRecord& r) {
    using Json = nlohmann::ordered_json;
    // The ordered JSON type keeps keys in the order they are added, so the order of the statements
    // here is the order in the file.
    Json pins = Json::array();
    for (int pin = 0; pin < card::kLines; ++pin) {
        const check::PinResult& p = r.result.pins[std::size_t(pin)];
        // A braced list of pairs that each begin with a string becomes a JSON object, not an
        // array; the same holds for root below.
        Json o{{"pin", card::lineName(pin)}, {"result", check::outcomeName(p.outcome)}};
        if (hasWith(p)) {
            Json with = Json::array();
            for (const int other : p.with) {
                with.push_back(card::lineName(other));
            }
            o["with"] = with;
        }
        if (!p.suspects.empty()) {
            Json suspects = Json::array();
            for (const int other : p.suspects) {
                suspects.push_back(card::lineName(other));
            }
            o["suspects"] = suspects;
        }
        o["detail"] = p.detail;
        pins.push_back(o);
    }
    const check::CheckResult& c = r.result;
    // Stays null when no probe ran; a probe that found nothing gives an empty array, so a reader
    // can tell the two apart.
    Json found = nullptr;
    if (c.plugFound) {
        found = c.plugFound->names();
    }
    Json root{{"schema", kJsonSchema},
              {"tester", r.tester},
              {"started", r.started},
              {"duration_ms", r.durationMs},
              {"base", baseText(r)},
              {"wiring", r.wiring},
              {"wiring_auto", c.plugFromProbe},
              {"plug_found", found},
              {"serial", r.serial},
              {"operator", r.operatorName},
              {"driver", r.driver},
              {"verdict", check::verdictName(r.result.verdict)}};
    // The reason, the hint and the note are keys a reader must treat as optional; the reason
    // depends on the verdict, the other two on having text.
    if (r.result.verdict == check::Verdict::NotTested) {
        root["reason"] = r.result.reason;
    }
    if (!c.hint.empty()) {
        root["hint"] = c.hint;
    }
    if (!r.note.empty()) {
        root["note"] = r.note;
    }
    root["settle_us"] = c.settleMicroseconds;
    root["margin_settle_us"] = c.marginSettleMicroseconds;
    root["repeat"] = c.repeat;
    root["vectors"] = c.vectors;
    root["probe_vectors"] = c.probeVectors;
    root["margin_vectors"] = c.marginVectors;
    root["pins"] = pins;
    // Text from the command line or the system need not be UTF-8: replaced where not.
    return root.dump(4, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string junit(const CheckRecord& r) {
    // A pin not tested is an error, whatever the verdict: a reader counting only failures
    // never takes a card that was not tested for a good one.
    int wired = 0;
    int failures = 0;
    int errors = 0;
    // Counted ahead, because the totals stand in the opening tags before any testcase. The loop
    // that writes the testcases skips unused pins by the same test, and the two must stay in step
    // for the totals to be right.
    for (const auto& p : r.result.pins) {
        if (p.outcome != Outcome::Unused) {
            ++wired;
            failures += check::isFault(p.outcome);
            errors += p.outcome == Outcome::NotTested;
        }
    }
    const std::string time = seconds(r.durationMs);
    XmlWriter xml;
    xml.start("testsuites");
    xml.attribute("name", "Korvix Card Check");
    xml.attribute("tests", std::to_string(wired));
    xml.attribute("failures", std::to_string(failures));
    xml.attribute("errors", std::to_string(errors));
    xml.attribute("time", time);
    xml.start("testsuite");
    xml.attribute("name", "card " + baseText(r) + " hex" +
                              (r.serial.empty() ? std::string() : " serial " + r.serial));
    xml.attribute("tests", std::to_string(wired));
    xml.attribute("failures", std::to_string(failures));
    xml.attribute("errors", std::to_string(errors));
    xml.attribute("skipped", "0");
    xml.attribute("time", time);
    xml.attribute("timestamp", r.started);
    xml.start("properties");
    for (const auto& [name, value] : facts(r)) {
        xml.start("property");
        std::string lower = name;
        for (char& c : lower) {
            // Changes ASCII letters only, whatever the locale: "Plug found" becomes "plug found".
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        xml.attribute("name", lower);
        xml.attribute("value", value);
        xml.end();
    }
    xml.end();
    for (int pin = 0; pin < card::kLines; ++pin) {
        const check::PinResult& p = r.result.pins[std::size_t(pin)];
        if (p.outcome == Outcome::Unused) {
            continue;
        }
        xml.start("testcase");
        // Eight pins to a port: pin 17 gives 17 / 8 = 2 and so "card.portC".
        xml.attribute("classname", std::string("card.port") + char('A' + pin / 8));
        xml.attribute("name", card::lineName(pin));
        // Pins are not timed one by one; the check's whole duration stands on the two suite
        // elements.
        xml.attribute("time", "0");
        if (p.outcome == Outcome::NotTested) {
            xml.start("error");
            xml.attribute("message", "not tested");
            xml.attribute("type", "not-tested");
            // Falls back from the reason to the hint to a fixed phrase, so the error has something
            // to say even when the record gives neither.
            xml.characters(!r.result.reason.empty() ? r.result.reason
                           : !r.result.hint.empty() ? r.result.hint
                                                    : "the check did not reach it");
            xml.end();
        } else if (check::isFault(p.outcome)) {
            const std::string outcome = check::outcomeName(p.outcome);
            xml.start("failure");
            // The message adds the partners and the suspects to the outcome, while the type below
            // is the outcome alone, so that readers can group failures by it.
            xml.attribute("message",
                          outcome + (hasWith(p) ? " with " + withText(p) : "") +
                              (p.suspects.empty() ? "" : " (suspects " + suspectsText(p) + ")"));
            xml.attribute("type", outcome);
            xml.characters(p.detail);
            xml.end();
        }
        // A pin that is neither untested nor at fault has no child element, and its testcase
        // closes itself.
        xml.end();
    }
    // Ends the testsuite, then the testsuites around it.
    xml.end();
    xml.end();
    return xml.finish();
}

std::string html(const CheckRecord& r) {
    std::string page = filled("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                              "<title>Korvix Card Check %1 hex</title><style>"
                              "body{font-family:sans-serif;margin:2em}"
                              "table{border-collapse:collapse}td,th{border:1px solid #999;"
                              "padding:2px 8px;text-align:left}"
                              ".verdict{font-size:48px;font-weight:bold}</style></head><body>\n",
                              {baseText(r)});
    page += "<h1>Korvix Card Check</h1>\n<table>\n";
    for (const auto& [name, value] : facts(r)) {
        // filled escapes nothing, so text from the record has to go through htmlEscaped before it
        // is handed over.
        page +=
            filled("<tr><th>%1</th><td>%2</td></tr>\n", {htmlEscaped(name), htmlEscaped(value)});
    }
    page +=
        filled("</table>\n<p class=\"verdict\" style=\"color:%1\">%2</p>\n",
               {verdictColour(r.result.verdict).hex(), check::verdictCaption(r.result.verdict)});
    if (r.result.verdict == check::Verdict::NotTested) {
        page += filled("<p>%1</p>\n", {htmlEscaped(r.result.reason)});
    }
    // The failing pins in words beside the verdict, as the PDF and the window give them.
    const std::vector<std::string> failing = check::failureSummary(r.result);
    if (!failing.empty()) {
        page += "<ul class=\"failing\">\n";
        for (const std::string& line : failing) {
            page += filled("<li>%1</li>\n", {htmlEscaped(line)});
        }
        page += "</ul>\n";
    }
    if (!r.result.hint.empty()) {
        page += filled("<p>Hint: %1</p>\n", {htmlEscaped(r.result.hint)});
    }
    page += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"420\" height=\"110\" "
            "role=\"img\" aria-label=\"the 24 pins by result\">\n";
    for (int pin = 0; pin < card::kLines; ++pin) {
        // Eight boxes to a row and one row to a port. Pin 10 stands at x = 30 + 48 * 2 = 126 and y
        // = 10 + 34 = 44. The last pin, 23, ends at 406 by 104, inside the 420 by 110 picture;
        // more pins or wider steps need a larger one.
        const int x = 30 + 48 * (pin % 8);
        const int y = 10 + 34 * (pin / 8);
        // Each pin's symbol beside its name: the result never rests on colour alone.
        const Outcome outcome = r.result.pins[std::size_t(pin)].outcome;
        // The text is centred on x + 20, half the box's width, with its baseline 17 below the top
        // edge.
        page += filled("<rect x=\"%1\" y=\"%2\" width=\"40\" height=\"26\" fill=\"%3\" "
                       "stroke=\"#333\"/><text x=\"%4\" y=\"%5\" font-size=\"12\" "
                       "text-anchor=\"middle\">%6 %7</text>\n",
                       {std::to_string(x), std::to_string(y), colourOf(outcome).hex(),
                        std::to_string(x + 20), std::to_string(y + 17), card::lineName(pin),
                        check::outcomeSymbol(outcome)});
    }
    page += "</svg>\n<p class=\"legend\">";
    for (const Outcome outcome : check::kOutcomes) {
        if (outcome != Outcome::Open) {
            page += filled("<span style=\"background:%1\">&nbsp;%2&nbsp;</span> %3: %4 &nbsp; ",
                           {colourOf(outcome).hex(), check::outcomeSymbol(outcome),
                            check::outcomeName(outcome), check::outcomeMeaning(outcome)});
        }
    }
    page += "</p>\n<table>\n<tr><th>Pin</th><th>Result</th><th>With</th><th>Suspects</th>"
            "<th>Detail</th></tr>\n";
    // Every pin gets a row, passed and unused ones too. The partners are given without asking
    // hasWith, so a list on another outcome shows here though json leaves it out.
    for (int pin = 0; pin < card::kLines; ++pin) {
        const check::PinResult& p = r.result.pins[std::size_t(pin)];
        page +=
            filled("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>\n",
                   {card::lineName(pin), check::outcomeName(p.outcome), htmlEscaped(withText(p)),
                    htmlEscaped(suspectsText(p)), htmlEscaped(p.detail)});
    }
    page += "</table>\n</body></html>\n";
    return page;
}

card::OrRefused<std::string> pdf(const CheckRecord& record) {
    const card::OrRefused<void*> entry = modules::entry(modules::kReportPdf, kReportPdfEntry);
    if (!entry) {
        return card::Refusal::because("the PDF writer is missing: " + entry.refusal().reason());
    }
    std::string bytes;
    std::string error;
    // The cast is unchecked, so ReportPdfEntry must match the function in the module exactly. The
    // record and both strings cross by address, which needs the two sides built with the same
    // layout of CheckRecord and std::string. On false the error becomes the refusal and the bytes
    // are dropped.
    if (!reinterpret_cast<ReportPdfEntry>(*entry)(&record, &bytes, &error)) {
        return card::Refusal::because(error);
    }
    return bytes;
}

const std::vector<Format>& reportFormats() {
    // Built on the first call and never changed afterwards, so the pointers reportFormatFor gives
    // out stay valid. The order here is also the order in which reportEndings names them.
    static const std::vector<Format> formats{{".pdf", "PDF", &pdf}, {".html", "HTML", &htmlWriter}};
    return formats;
}

const Format* reportFormatFor(std::string_view path) {
    for (const Format& format : reportFormats()) {
        // The size is compared first, because the unsigned subtraction would wrap for a path
        // shorter than the ending. Case counts: "report.html" matches from its seventh character
        // on, "report.HTML" matches nothing and gives nullptr.
        if (path.size() >= format.ending.size() &&
            path.substr(path.size() - format.ending.size()) == format.ending) {
            return &format;
        }
    }
    return nullptr;
}

std::string reportEndings() {
    std::string endings;
    const auto& formats = reportFormats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // The last ending is joined by "or", earlier ones by commas: the two formats give ".pdf or
        // .html", and a third would give the form "a, b or c".
        endings += (i == 0                    ? ""
                    : i + 1 == formats.size() ? " or "
                                              : ", ") +
                   std::string(formats[i].ending);
    }
    return endings;
}

} // namespace check_report
