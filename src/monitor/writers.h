#pragma once

#include "monitor/sink.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace monitor {

// Every line's name, as the VCD, the CSV and the printed edges give it: A0..C7 unless
// named otherwise.
using LineNames = std::array<std::string, kLines>;
LineNames defaultLineNames();

// "<seconds, 6 decimals>" for microseconds.
std::string secondsText(std::int64_t us);

// The writers turn what the sampler saw into text as it comes: each keeps what it wrote
// since the last take(), for its owner to send on (a file written as the run goes, or an
// export collected whole).
class TextSink : public Sink {
public:
    // The text written since the last call.
    std::string take();
    // Marks the time known so far, where the format has a way to (the VCD), so a file cut
    // short after it still holds every change up to that time.
    virtual void markTime() {}
    // Ends the text: nothing more comes after endUs.
    virtual void finish(std::int64_t endUs) = 0;

    void reached(std::int64_t us) override;
    // The time up to which it has been told everything.
    std::int64_t knownUs() const { return knownUs_; }

protected:
    std::string text_;
    std::int64_t knownUs_ = 0;
};

// IEEE 1364 value change dump, timescale 1 us: one 1-bit wire per sampled line (the others
// are not declared), in scope "card"; the levels at the beginning under $dumpvars; each gap
// sets every sampled line to x for its span; it ends with a time after the last sample. The header
// is written at once, so a file is a valid dump from its first flush.
class VcdWriter final : public TextSink {
public:
    VcdWriter(const std::string& date, const std::string& version, std::uint32_t sampled,
              const LineNames& names = defaultLineNames());

    void begin(std::int64_t us, std::uint32_t sampled, std::uint32_t levels) override;
    void stretch(std::int64_t us, int periodUs) override;
    void change(std::int64_t us, std::uint32_t levels, std::uint32_t changed) override;
    void gap(std::int64_t fromUs, std::int64_t toUs, GapCause cause, std::uint32_t levels) override;
    void reached(std::int64_t us) override;
    void markTime() override;
    void finish(std::int64_t endUs) override;

private:
    void at(std::int64_t us);
    void values(std::uint32_t levels, std::uint32_t lines);
    void endGap();

    std::uint32_t sampled_ = 0;
    bool begun_ = false;
    std::int64_t writtenUs_ = -1;
    // A gap's end is written once it is sure no gap follows straight on.
    bool gapOpen_ = false;
    std::int64_t gapToUs_ = 0;
    std::uint32_t gapLevels_ = 0;
};

// time_s,line,level: one row an edge; a gap is a row "<from>,gap,x" followed, at its end,
// by a row for every sampled line with the level found there.
class CsvWriter final : public TextSink {
public:
    explicit CsvWriter(LineNames names = defaultLineNames());

    void begin(std::int64_t us, std::uint32_t sampled, std::uint32_t levels) override;
    void stretch(std::int64_t, int) override {}
    void change(std::int64_t us, std::uint32_t levels, std::uint32_t changed) override;
    void gap(std::int64_t fromUs, std::int64_t toUs, GapCause cause, std::uint32_t levels) override;
    void finish(std::int64_t) override {}

private:
    void rows(std::int64_t us, std::uint32_t levels, std::uint32_t lines);

    LineNames names_;
    std::uint32_t sampled_ = 0;
};

// One line an edge, "<seconds> <line> rising|falling"; a gap is "<from> gap <to>",
// followed by "<to> <line> high|low" for every line found changed at its end.
class EdgePrinter final : public TextSink {
public:
    explicit EdgePrinter(LineNames names = defaultLineNames());

    void begin(std::int64_t us, std::uint32_t sampled, std::uint32_t levels) override;
    void stretch(std::int64_t, int) override {}
    void change(std::int64_t us, std::uint32_t levels, std::uint32_t changed) override;
    void gap(std::int64_t fromUs, std::int64_t toUs, GapCause cause, std::uint32_t levels) override;
    void finish(std::int64_t) override {}

    std::uint64_t edges() const { return edges_; }
    std::uint64_t gaps() const { return gaps_; }

private:
    LineNames names_;
    std::uint32_t sampled_ = 0;
    std::uint32_t levels_ = 0;
    std::uint64_t edges_ = 0;
    std::uint64_t gaps_ = 0;
};

// Hands what it is told to several sinks.
class Fanout final : public Sink {
public:
    void add(Sink& sink) { sinks_.push_back(&sink); }

    void begin(std::int64_t us, std::uint32_t sampled, std::uint32_t levels) override;
    void stretch(std::int64_t us, int periodUs) override;
    void change(std::int64_t us, std::uint32_t levels, std::uint32_t changed) override;
    void gap(std::int64_t fromUs, std::int64_t toUs, GapCause cause, std::uint32_t levels) override;
    void reached(std::int64_t us) override;

private:
    std::vector<Sink*> sinks_;
};

} // namespace monitor
