#pragma once

#include "card/refusal.h"

#include <memory>
#include <string>
#include <string_view>

namespace files {

// A file written whole or not at all. Opening checks at once that it can be written: the
// name must be free, a regular file or a link (which is replaced, never written
// through), in a folder that can take a file; a FIFO, a device or a folder there is
// refused, never opened. What is written goes to a temporary file beside it; commit()
// flushes it to the disk, closes it and renames it into place, checking every step.
// Dropped without a commit, or after a failed write, the temporary file is removed and
// an earlier file of that name is left as it was.
//
// "-" is standard output: each write goes out at once and is checked; it is refused
// where standard output was closed when the program started.
//
// A link to anything but a regular file (a FIFO, a device such as /dev/stdout's) is
// refused and left alone too. Names are bytes in the system's own encoding, used as they
// are.
class Output {
public:
    // Whether the file may take the place of an earlier one of that name.
    enum class Earlier {
        Replaced,
        // Never replaced: refused at the open where anything has that name, and at the
        // commit where something took it meanwhile, so a record filed under a name of its
        // own never lands on another's.
        Kept,
    };
    static card::OrRefused<Output> open(const std::string& path,
                                        Earlier earlier = Earlier::Replaced);

    Output(Output&&) noexcept;
    Output& operator=(Output&&) noexcept;
    ~Output();

    const std::string& path() const;
    // Before the commit: true where writing path would land on this file as the file
    // system takes names: on
    // FAT or exFAT (a USB stick) R.json and r.json in one folder are one file, as are a
    // name and the same name through another path to its folder. Standard output is no
    // file; a name longer than a temporary file keeps (200 bytes) is not told.
    bool sameFileAs(const std::string& path) const;

    // Refused with the reason in words; every later write and the commit are refused too.
    card::Refusal write(std::string_view data);
    // The file in place, complete; or refused, and nothing replaced.
    card::Refusal commit();

    struct State;

private:
    explicit Output(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Writes data to path whole, or to standard output for "-"; refused with why.
card::Refusal writeFile(const std::string& path, std::string_view data,
                        Output::Earlier earlier = Output::Earlier::Replaced);

// True where anything has that name: a file, a folder, a link (even one to nothing).
bool taken(const std::string& path);

// Prints text on standard output (or standard error), checked: refused when it could not
// all be written (closed, a full disk, a reader gone).
card::Refusal print(std::string_view text, bool toStandardError = false);

// First thing in the program: standard input, output and error are kept open (on the
// null device where one was closed), so that no file the program opens takes their
// place and receives what was meant for them; what was closed is remembered, and
// writing to it refused.
void keepStandardStreamsOpen();

} // namespace files
