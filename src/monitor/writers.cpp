/*
 * Turns the sampler's events into text, as a VCD, as CSV or as printed edges, and can pass events
 * on to several sinks at once. The writers append to text_, which take() empties, so an owner may
 * collect the text in pieces or whole. Masks carry one bit per line, and output is limited to the
 * sampled ones. The VCD writer also holds back a gap's end until it knows whether another gap
 * joins it, so finish() is needed to write one still open at the end.
 */
#include "monitor/writers.h"

#include <cinttypes>
#include <cstdio>

namespace monitor {

namespace {

// The VCD identifier of a line: one printable character from '!'.
char idOf(int line) {
    return char('!' + line);
}

// A VCD reference is one word: blanks and controls become '_'.
std::string referenceOf(const std::string& name) {
    std::string reference = name.empty() ? std::string("_") : name;
    for (char& c : reference) {
        // The cast keeps the bytes of UTF-8 names above 0x7F: as signed chars they would be
        // negative and become '_'. '$' is replaced because it begins VCD keywords.
        if (static_cast<unsigned char>(c) <= ' ' || c == '$' || c == 0x7F) {
            c = '_';
        }
    }
    return reference;
}

bool sampledLine(std::uint32_t lines, int line) {
    return ((lines >> line) & 1) != 0;
}

} // namespace

LineNames defaultLineNames() {
    LineNames names;
    for (int line = 0; line < kLines; ++line) {
        names[std::size_t(line)] = lineName(line);
    }
    return names;
}

std::string secondsText(std::int64_t us) {
    char text[32];
    // The sign is written apart, as the whole seconds of -500000 come to 0 and would lose it; this
    // way the text is -0.500000.
    const char* sign = us < 0 ? "-" : "";
    const std::int64_t magnitude = us < 0 ? -us : us;
    std::snprintf(text, sizeof text, "%s%" PRId64 ".%06" PRId64, sign, magnitude / 1'000'000,
                  magnitude % 1'000'000);
    return text;
}

std::string TextSink::take() {
    std::string text;
    text.swap(text_);
    return text;
}

void TextSink::reached(std::int64_t us) {
    knownUs_ = std::max(knownUs_, us);
}

VcdWriter::VcdWriter(const std::string& date, const std::string& version, std::uint32_t sampled,
                     const LineNames& names)
    : sampled_(sampled) {
    text_ += "$date " + date + " $end\n$version " + version +
             " $end\n$timescale 1us $end\n$scope module card $end\n";
    for (int line = 0; line < kLines; ++line) {
        if (sampledLine(sampled, line)) {
            text_ += std::string("$var wire 1 ") + idOf(line) + " " +
                     referenceOf(names[std::size_t(line)]) + " $end\n";
        }
    }
    text_ += "$upscope $end\n$enddefinitions $end\n";
}

// Events at one time share one stamp, and writtenUs_ starting at -1 lets time 0 be written. An
// earlier time adds no stamp, so times in the dump never go back.
void VcdWriter::at(std::int64_t us) {
    if (us > writtenUs_) {
        text_ += '#';
        text_ += std::to_string(us);
        text_ += '\n';
        writtenUs_ = us;
    }
}

void VcdWriter::values(std::uint32_t levels, std::uint32_t lines) {
    for (int line = 0; line < kLines; ++line) {
        if (sampledLine(lines & sampled_, line)) {
            text_ += sampledLine(levels, line) ? '1' : '0';
            text_ += idOf(line);
            text_ += '\n';
        }
    }
}

// Each sampled line gets its level again, changed or not, since the gap had set it to x.
void VcdWriter::endGap() {
    if (gapOpen_) {
        gapOpen_ = false;
        at(gapToUs_);
        values(gapLevels_, sampled_);
    }
}

void VcdWriter::begin(std::int64_t us, std::uint32_t, std::uint32_t levels) {
    if (begun_) {
        return; // one recording a file
    }
    begun_ = true;
    at(us);
    text_ += "$dumpvars\n";
    values(levels, sampled_);
    text_ += "$end\n";
}

void VcdWriter::stretch(std::int64_t, int) {
    // Not written: sigrok's reader stops at a comment after the header.
}

void VcdWriter::change(std::int64_t us, std::uint32_t levels, std::uint32_t changed) {
    endGap();
    at(us);
    values(levels, changed);
}

void VcdWriter::gap(std::int64_t fromUs, std::int64_t toUs, GapCause, std::uint32_t levels) {
    // A gap that starts where the open one ends, or earlier, only extends it: 100 to 200 and then
    // 200 to 300 gives x at 100 and levels at 300, none at 200.
    if (!gapOpen_ || fromUs > gapToUs_) {
        endGap();
        at(fromUs);
        for (int line = 0; line < kLines; ++line) {
            if (sampledLine(sampled_, line)) {
                text_ += 'x';
                text_ += idOf(line);
                text_ += '\n';
            }
        }
    }
    gapOpen_ = true;
    gapToUs_ = toUs;
    gapLevels_ = levels;
}

void VcdWriter::reached(std::int64_t us) {
    TextSink::reached(us);
    // At gapToUs_ itself the next gap may still join on, so this waits for a later time.
    if (gapOpen_ && us > gapToUs_) {
        endGap();
    }
}

void VcdWriter::markTime() {
    // A time before begin() would precede $dumpvars, and while a gap is open the levels at its end
    // are still unwritten.
    if (begun_ && !gapOpen_) {
        at(knownUs_);
    }
}

void VcdWriter::finish(std::int64_t endUs) {
    if (!begun_) {
        return;
    }
    endGap();
    // After the last sample, or a reader drops the changes made at it.
    at(std::max(endUs, writtenUs_ + 1));
}

CsvWriter::CsvWriter(LineNames names)
    : names_(std::move(names)) {
    text_ = "time_s,line,level\n";
}

void CsvWriter::rows(std::int64_t us, std::uint32_t levels, std::uint32_t lines) {
    const std::string time = secondsText(us);
    for (int line = 0; line < kLines; ++line) {
        if (sampledLine(lines & sampled_, line)) {
            text_ += time + "," + names_[std::size_t(line)] +
                     (sampledLine(levels, line) ? ",1\n" : ",0\n");
        }
    }
}

// No row is written for the starting levels; a line first appears in the CSV at its first edge or
// after a gap.
void CsvWriter::begin(std::int64_t, std::uint32_t sampled, std::uint32_t) {
    sampled_ = sampled;
}

void CsvWriter::change(std::int64_t us, std::uint32_t levels, std::uint32_t changed) {
    rows(us, levels, changed);
}

void CsvWriter::gap(std::int64_t fromUs, std::int64_t toUs, GapCause, std::uint32_t levels) {
    text_ += secondsText(fromUs) + ",gap,x\n";
    rows(toUs, levels, sampled_);
}

EdgePrinter::EdgePrinter(LineNames names)
    : names_(std::move(names)) {}

void EdgePrinter::begin(std::int64_t, std::uint32_t sampled, std::uint32_t levels) {
    sampled_ = sampled;
    levels_ = levels;
}

void EdgePrinter::change(std::int64_t us, std::uint32_t levels, std::uint32_t changed) {
    const std::string time = secondsText(us);
    for (int line = 0; line < kLines; ++line) {
        if (sampledLine(changed & sampled_, line)) {
            text_ += time + " " + names_[std::size_t(line)] +
                     (sampledLine(levels, line) ? " rising\n" : " falling\n");
            ++edges_;
        }
    }
    levels_ = levels;
}

void EdgePrinter::gap(std::int64_t fromUs, std::int64_t toUs, GapCause, std::uint32_t levels) {
    text_ += secondsText(fromUs) + " gap " + secondsText(toUs) + "\n";
    ++gaps_;
    const std::string time = secondsText(toUs);
    for (int line = 0; line < kLines; ++line) {
        // Compared with the last levels told, so a line that changed and came back within the gap
        // is not printed. These lines do not count as edges.
        if (sampledLine((levels ^ levels_) & sampled_, line)) {
            text_ += time + " " + names_[std::size_t(line)] +
                     (sampledLine(levels, line) ? " high\n" : " low\n");
        }
    }
    levels_ = levels;
}

// Sinks are called in the order they were added. They are held by address, so they must outlive
// these calls.
void Fanout::begin(std::int64_t us, std::uint32_t sampled, std::uint32_t levels) {
    for (Sink* sink : sinks_) {
        sink->begin(us, sampled, levels);
    }
}

void Fanout::stretch(std::int64_t us, int periodUs) {
    for (Sink* sink : sinks_) {
        sink->stretch(us, periodUs);
    }
}

void Fanout::change(std::int64_t us, std::uint32_t levels, std::uint32_t changed) {
    for (Sink* sink : sinks_) {
        sink->change(us, levels, changed);
    }
}

void Fanout::gap(std::int64_t fromUs, std::int64_t toUs, GapCause cause, std::uint32_t levels) {
    for (Sink* sink : sinks_) {
        sink->gap(fromUs, toUs, cause, levels);
    }
}

void Fanout::reached(std::int64_t us) {
    for (Sink* sink : sinks_) {
        sink->reached(us);
    }
}

} // namespace monitor
