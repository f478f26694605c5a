#pragma once

#include "card/refusal.h"
#include "files/output.h"

#include <cstdio>
#include <optional>
#include <string>

namespace monitor {

// A file written as a run goes (the headless monitor's VCD and CSV), so that a run
// stopped any way leaves what it saw up to the last flush. Opened first, with the checks
// of a file written whole (files::Output: a FIFO, a device or a folder refused, a link
// replaced, not written through), and nothing at path changes yet; begun with its first
// text, which then takes path's place; from there on written to where it lies. Every
// failure says why, in words, naming the path.
class StreamFile {
public:
    StreamFile() = default;
    ~StreamFile();
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    card::Refusal open(const std::string& path);
    // Opened and not begun yet: whether writing path would land on this file
    // (files::Output::sameFileAs).
    bool sameFileAs(const std::string& path) const { return opened_ && opened_->sameFileAs(path); }
    // Writes text and puts the file in path's place.
    card::Refusal begin(const std::string& text);
    bool isOpen() const { return file_ != nullptr; }
    card::Refusal write(const std::string& text);
    // Hands everything written so far to the system: a reader, or a run killed outright,
    // finds it in the file.
    card::Refusal flush();
    card::Refusal close();

private:
    card::Refusal failure(int error) const;

    std::string path_;
    std::optional<files::Output> opened_;
    std::FILE* file_ = nullptr;
};

} // namespace monitor
