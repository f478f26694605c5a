#include "monitor/stream_file.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace monitor {

StreamFile::~StreamFile() {
    if (file_) {
        std::fclose(file_);
    }
}

card::Refusal StreamFile::failure(int error) const {
    return card::Refusal::because("cannot write " + path_ + ": " + std::strerror(error));
}

card::Refusal StreamFile::open(const std::string& path) {
    path_ = path;
    card::OrRefused<files::Output> output = files::Output::open(path);
    if (!output) {
        return output.refusal();
    }
    opened_.emplace(std::move(*output));
    return {};
}

card::Refusal StreamFile::begin(const std::string& text) {
    if (card::Refusal refused = opened_->write(text)) {
        return refused;
    }
    if (card::Refusal refused = opened_->commit()) {
        return refused;
    }
    opened_.reset();
#ifdef _WIN32
    file_ = std::fopen(path_.c_str(), "ab");
#else
    // The file just put in place, not a link someone may have put there since.
    const int handle = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    file_ = handle < 0 ? nullptr : fdopen(handle, "ab");
    if (handle >= 0 && !file_) {
        const int error = errno;
        ::close(handle);
        errno = error;
    }
#endif
    if (!file_) {
        return failure(errno);
    }
    // Unbuffered: each write is the writers' whole lines in one system call, so a run
    // killed outright leaves whole lines. A stream's own buffer would hand the file its
    // first 4 KiB whenever it filled, however a line fell across it.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return {};
}

card::Refusal StreamFile::write(const std::string& text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        return failure(errno);
    }
    return {};
}

card::Refusal StreamFile::flush() {
    if (std::fflush(file_) != 0) {
        return failure(errno);
    }
    return {};
}

card::Refusal StreamFile::close() {
    if (!file_) {
        return {};
    }
    card::Refusal refused = flush();
    if (std::fclose(file_) != 0 && !refused) {
        refused = failure(errno);
    }
    file_ = nullptr;
    return refused;
}

} // namespace monitor
