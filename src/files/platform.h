#pragma once

// The little the file writer needs of the system, one implementation for each: POSIX
// (platform_posix.cpp) and Windows (platform_windows.cpp).

#include "card/refusal.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace files::platform {

// Refused where a file there may not be replaced: anything but a regular file, a link to
// one or a link to nothing.
card::Refusal replaceable(const std::string& path);

// An open file beside the one it will replace.
struct Temporary {
    int handle = -1;
    std::string path;
    std::string tag;       // what its name adds to the file's name, its own to it
    bool wholeName = true; // its name keeps the whole of the file's
};
// A new, empty temporary file in path's folder, with the mode path has now (or a new
// file's) and a name no other file has.
card::OrRefused<Temporary> createBeside(const std::string& path);
// Every byte of data, or refused.
card::Refusal writeAll(int handle, std::string_view data);
// On the disk, then closed; refused at the first step that failed (closed either way).
card::Refusal finish(int handle);
// The temporary file takes target's name, in one step.
card::Refusal replace(const std::string& temporary, const std::string& target);
// The temporary file takes target's name only where nothing has it, in one step; refused
// with kTaken where something does, and nothing replaced.
card::Refusal placeNew(const std::string& temporary, const std::string& target);
inline constexpr const char* kTaken = "a file of that name is there already, and is kept";
// True where the temporary file is also reached under the name it would have had beside
// path: the file system takes path's name for the name of the file it was made for (FAT
// and exFAT take R.json and r.json for one), or path's folder is that file's under
// another name. False where it cannot tell: a name longer than a temporary file keeps.
bool reachedBeside(const Temporary& temporary, const std::string& path);
// Anything has that name, a link to nothing too.
bool taken(const std::string& path);
// Closed where open, and removed.
void discard(Temporary& temporary);

// Standard input, output and error kept open; whether output was closed before.
void keepStandardStreamsOpen();
bool standardOutputWasClosed();

// The last system error, in words.
std::string lastError();

} // namespace files::platform
