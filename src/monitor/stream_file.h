#pragma once

#include "card/refusal.h"

#include <cstdio>
#include <string>

namespace monitor {

// A file written as a run goes (the headless monitor's VCD and CSV), so that a run
// stopped any way leaves what it saw up to the last flush. Opened with its first text:
// that is written to a new file beside path, which then takes path's place, so an earlier
// file is replaced only by one already written to, and a link at path is replaced, not
// written through. Every failure says why, in words, naming the path.
class StreamFile {
public:
    StreamFile() = default;
    ~StreamFile();
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    // Refused for anything at path that is not a regular file (a FIFO, a folder), and
    // when the file cannot be made or written.
    card::Refusal open(const std::string& path, const std::string& text);
    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    card::Refusal write(const std::string& text);
    // Hands everything written so far to the system: a reader, or a run killed outright,
    // finds it in the file.
    card::Refusal flush();
    card::Refusal close();

private:
    card::Refusal failure(int error) const;

    std::string path_;
    std::FILE* file_ = nullptr;
};

} // namespace monitor
