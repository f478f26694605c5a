/*
 * Writes to a temporary file made beside the target and moves it to the target's name only at
 * commit, so a failed write leaves the target alone; the path "-" goes straight to standard output
 * instead. Opening checks the path and makes the temporary, writes go to its handle, and commit
 * finishes it and puts it in place. The first failure of a write or commit is stored in the state
 * and returned by later ones.
 */
#include "files/output.h"

#include "files/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace files {

struct Output::State {
    std::string path;
    bool standardOutput = false;
    Output::Earlier earlier = Output::Earlier::Replaced;
    platform::Temporary temporary;
    card::Refusal failed; // the first failure, kept for every later step
    bool committed = false;
};

namespace {

card::Refusal cannotWrite(const std::string& path, const std::string& why) {
    // For "-" and "it is closed" this reads "cannot write to standard output: it is closed".
    return card::Refusal::because(
        "cannot write " + (path == "-" ? std::string("to standard output") : path) + ": " + why);
}

} // namespace

Output::Output(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

Output::Output(Output&&) noexcept = default;
Output& Output::operator=(Output&&) noexcept = default;

Output::~Output() {
    // A moved-from output has no state and nothing to discard. Otherwise discard must accept a
    // temporary that was never made (standard output) or was already discarded after a failure.
    if (state_ && !state_->committed) {
        platform::discard(state_->temporary);
    }
}

card::OrRefused<Output> Output::open(const std::string& path, Earlier earlier) {
    auto state = std::make_unique<State>();
    state->path = path;
    state->earlier = earlier;
    if (path == "-") {
        if (platform::standardOutputWasClosed()) {
            return cannotWrite(path, "it is closed");
        }
        state->standardOutput = true;
        return Output(std::move(state));
    }
    if (path.empty()) {
        return card::Refusal::because("cannot write a file with no name");
    }
    // Checked here so that the caller learns of it before writing; commit still uses placeNew, not
    // replace, for Kept.
    if (earlier == Earlier::Kept && platform::taken(path)) {
        return cannotWrite(path, platform::kTaken);
    }
    if (const card::Refusal refused = platform::replaceable(path)) {
        return cannotWrite(path, refused.reason());
    }
    card::OrRefused<platform::Temporary> temporary = platform::createBeside(path);
    if (!temporary) {
        return cannotWrite(path, temporary.refusal().reason());
    }
    state->temporary = *temporary;
    return Output(std::move(state));
}

const std::string& Output::path() const {
    return state_->path;
}

bool Output::sameFileAs(const std::string& path) const {
    // Its temporary file, made beside it, is asked for under path's name: reached so, the
    // two names are one file's.
    return !state_->standardOutput && path != "-" &&
           platform::reachedBeside(state_->temporary, path);
}

card::Refusal Output::write(std::string_view data) {
    State& s = *state_;
    // A write after a commit is refused without being stored, so a repeated commit still returns
    // success.
    if (s.failed || s.committed) {
        return s.failed ? s.failed : cannotWrite(s.path, "it was already complete");
    }
    if (s.standardOutput) {
        // The reason from print already names standard output, so it is kept as it is; cannotWrite
        // would say it twice.
        if (const card::Refusal refused = print(data)) {
            s.failed = card::Refusal::because(refused.reason());
        }
    } else if (const card::Refusal refused = platform::writeAll(s.temporary.handle, data)) {
        s.failed = cannotWrite(s.path, refused.reason());
        platform::discard(s.temporary);
    }
    return s.failed;
}

card::Refusal Output::commit() {
    State& s = *state_;
    if (s.failed || s.committed) {
        return s.failed;
    }
    if (!s.standardOutput) {
        // The handle leaves the state before finish gets it, so a later discard finds -1 and
        // cannot act on it again.
        const int handle = std::exchange(s.temporary.handle, -1);
        // The move is tried only once finish has succeeded; a refusal from either ends in the same
        // discard below.
        if (const card::Refusal refused = platform::finish(handle)) {
            s.failed = cannotWrite(s.path, refused.reason());
        } else if (const card::Refusal moved = s.earlier == Earlier::Kept
                                                   ? platform::placeNew(s.temporary.path, s.path)
                                                   : platform::replace(s.temporary.path, s.path)) {
            s.failed = cannotWrite(s.path, moved.reason());
        }
        if (s.failed) {
            platform::discard(s.temporary);
            return s.failed;
        }
        s.temporary.path.clear(); // it is the file now
    }
    s.committed = true;
    return {};
}

card::Refusal writeFile(const std::string& path, std::string_view data, Output::Earlier earlier) {
    card::OrRefused<Output> output = Output::open(path, earlier);
    if (!output) {
        return output.refusal();
    }
    Output file = std::move(*output);
    // Returning here destroys file uncommitted, which discards its temporary.
    if (card::Refusal refused = file.write(data)) {
        return refused;
    }
    return file.commit();
}

bool taken(const std::string& path) {
    return platform::taken(path);
}

card::Refusal print(std::string_view text, bool toStandardError) {
    std::FILE* stream = toStandardError ? stderr : stdout;
    const char* name = toStandardError ? "standard error" : "standard output";
    if (!toStandardError && platform::standardOutputWasClosed()) {
        return card::Refusal::because(std::string("cannot write to ") + name + ": it is closed");
    }
    // Cleared first, so a failure that sets no errno reads "it failed" rather than giving an older
    // error's text.
    errno = 0;
    // Flushed on each call, because buffered text can fail as late as the flush, when the caller
    // would otherwise have been told it succeeded.
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
        std::fflush(stream) != 0) {
        const std::string why = errno != 0 ? std::strerror(errno) : "it failed";
        std::clearerr(stream);
        return card::Refusal::because(std::string("cannot write to ") + name + ": " + why);
    }
    return {};
}

void keepStandardStreamsOpen() {
    platform::keepStandardStreamsOpen();
}

} // namespace files
