#include "monitor/stream_file.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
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

card::Refusal StreamFile::open(const std::string& path, const std::string& text) {
    path_ = path;
#ifdef _WIN32
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        return failure(errno);
    }
    return write(text);
#else
    struct stat there {};
    if (lstat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode)) {
        return card::Refusal::because("cannot write " + path + ": not a regular file");
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = folder + "." + name + ".XXXXXX";
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return failure(errno);
    }
    // As a file made by open() would be: readable by others as the umask allows.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    file_ = fdopen(descriptor, "wb");
    if (!file_) {
        const int error = errno;
        ::close(descriptor);
        unlink(temporary.c_str());
        return failure(error);
    }
    card::Refusal refused = write(text);
    if (!refused) {
        refused = flush();
    }
    if (!refused && std::rename(temporary.c_str(), path.c_str()) != 0) {
        refused = failure(errno);
    }
    if (refused) {
        std::fclose(file_);
        file_ = nullptr;
        unlink(temporary.c_str());
    }
    return refused;
#endif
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
