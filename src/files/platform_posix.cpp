#include "files/platform.h"

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace files::platform {
namespace {

bool outputClosed = false;

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary file's name keeps at most this much of the file's, so that a file whose own
// name is as long as a name may be still has a temporary file beside it.
constexpr std::size_t kNameKept = 200;

std::string temporaryName(const std::string& path, const std::string& tag) {
    return folderOf(path) + "/." + nameOf(path).substr(0, kNameKept) + tag;
}

const char* kindOf(mode_t mode) {
    return S_ISFIFO(mode)   ? "a FIFO"
           : S_ISDIR(mode)  ? "a folder"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
                            : "not a regular file";
}

} // namespace

std::string lastError() {
    return std::strerror(errno);
}

card::Refusal replaceable(const std::string& path) {
    struct stat there {};
    if (lstat(path.c_str(), &there) != 0) {
        return errno == ENOENT ? card::Refusal() : card::Refusal::because(lastError());
    }
    if (S_ISREG(there.st_mode)) {
        return {};
    }
    if (S_ISLNK(there.st_mode)) {
        // Replaced, never written through; but a link to a FIFO or a device, such as
        // /dev/stdout, is no file of anyone's to replace.
        struct stat target {};
        if (stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode)) {
            return {};
        }
        return card::Refusal::because(std::string("it is a link to ") + kindOf(target.st_mode) +
                                      ", not to a regular file, and is left alone");
    }
    return card::Refusal::because(std::string("it is ") + kindOf(there.st_mode) +
                                  ", not a regular file, and is left alone");
}

bool taken(const std::string& path) {
    struct stat there {};
    return lstat(path.c_str(), &there) == 0;
}

bool reachedBeside(const Temporary& temporary, const std::string& path) {
    if (temporary.path.empty() || !temporary.wholeName || nameOf(path).size() > kNameKept) {
        return false;
    }
    // Its tag is 48 random bits, so no other file has that name: found there, it is this
    // one. (Not by its inode number: a FAT file system in user space gives one file a
    // number for each name it is looked up by.)
    struct stat made {};
    struct stat there {};
    return stat(temporary.path.c_str(), &made) == 0 &&
           lstat(temporaryName(path, temporary.tag).c_str(), &there) == 0 &&
           S_ISREG(there.st_mode) && made.st_dev == there.st_dev;
}

card::OrRefused<Temporary> createBeside(const std::string& path) {
    const std::string name = nameOf(path);
    if (name.empty() || name == "." || name == "..") {
        return card::Refusal::because("it names a folder, not a file");
    }
    // A file written again keeps its permissions, but never a set-user-ID, set-group-ID or
    // sticky bit: a report is no program, and one planted as such in a shared folder must
    // not come back from a root run as a set-user-ID file of root's. A new one gets what
    // the umask gives.
    mode_t mode = 0666;
    struct stat there {};
    if (stat(path.c_str(), &there) == 0 && S_ISREG(there.st_mode)) {
        mode = there.st_mode & 0777;
    }
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        const std::string tag = std::string(suffix) + ".part";
        const std::string temporary = temporaryName(path, tag);
        const int handle =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (handle >= 0) {
            if (mode != 0666 && fchmod(handle, mode) != 0) {
                const card::Refusal refused = card::Refusal::because(lastError());
                ::close(handle);
                ::unlink(temporary.c_str());
                return refused;
            }
            return Temporary{handle, temporary, tag, name.size() <= kNameKept};
        }
        if (errno != EEXIST) {
            return card::Refusal::because(lastError());
        }
    }
    return card::Refusal::because("no temporary file could be made beside it");
}

card::Refusal writeAll(int handle, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(handle, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return card::Refusal::because(lastError());
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

card::Refusal finish(int handle) {
    card::Refusal refused;
    if (fsync(handle) != 0) {
        refused = card::Refusal::because(lastError());
    }
    // The error of a write the disk could not take may come only now.
    if (::close(handle) != 0 && !refused) {
        refused = card::Refusal::because(lastError());
    }
    return refused;
}

namespace {

// The new name on the disk too; a folder that cannot be synced has nothing to lose.
void syncFolderOf(const std::string& target) {
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        ::close(folder);
    }
}

} // namespace

card::Refusal replace(const std::string& temporary, const std::string& target) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return card::Refusal::because(lastError());
    }
    syncFolderOf(target);
    return {};
}

card::Refusal placeNew(const std::string& temporary, const std::string& target) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        syncFolderOf(target);
        return {};
    }
    if (errno == EEXIST) {
        return card::Refusal::because(kTaken);
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return card::Refusal::because(lastError());
    }
#endif
    // A file system that cannot rename without replacing: a second name, made only where
    // none is, then the temporary one dropped.
    if (::link(temporary.c_str(), target.c_str()) == 0) {
        ::unlink(temporary.c_str());
        syncFolderOf(target);
        return {};
    }
    if (errno == EEXIST) {
        return card::Refusal::because(kTaken);
    }
    if (errno != EPERM && errno != EOPNOTSUPP) {
        return card::Refusal::because(lastError());
    }
    // Nor hard links (FAT): looked at just before, which is the best such a disk allows.
    if (taken(target)) {
        return card::Refusal::because(kTaken);
    }
    return replace(temporary, target);
}

void discard(Temporary& temporary) {
    if (temporary.handle >= 0) {
        ::close(temporary.handle);
        temporary.handle = -1;
    }
    if (!temporary.path.empty()) {
        ::unlink(temporary.path.c_str());
        temporary.path.clear();
    }
}

void keepStandardStreamsOpen() {
    for (int stream = 0; stream <= 2; ++stream) {
        if (fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
            outputClosed = outputClosed || stream == STDOUT_FILENO;
            // The lowest free descriptor: this one.
            const int null = ::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != stream) {
                ::close(null);
            }
        }
    }
}

bool standardOutputWasClosed() {
    return outputClosed;
}

} // namespace files::platform
