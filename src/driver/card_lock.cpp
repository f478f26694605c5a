#include "driver/card_lock.h"

#include "driver/privilege.h"

#ifdef __linux__
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#endif

#include <utility>

namespace driver {

#ifdef __linux__
namespace {

// The program's name in /proc/PID/cmdline: the first argument, without its folders.
std::string programOf(const std::string& pid) {
    std::ifstream cmdline("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string first(4096, '\0');
    cmdline.read(first.data(), std::streamsize(first.size()));
    first.resize(std::size_t(cmdline.gcount()));
    first = first.substr(0, first.find('\0'));
    const auto slash = first.rfind('/');
    return slash == std::string::npos ? first : first.substr(slash + 1);
}

// Who holds a flock on the file open at fd, from the kernel's own table of locks.
std::string holderOf(int fd) {
    struct stat file {};
    if (fstat(fd, &file) != 0) {
        return {};
    }
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        fields >> number >> kind >> mode >> access >> pid >> where;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (kind == "FLOCK" &&
            std::sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) == 3 &&
            major == ::major(file.st_dev) && minor == ::minor(file.st_dev) &&
            inode == file.st_ino) {
            const std::string program = readableName(programOf(pid));
            return (program.empty() ? std::string("a process") : program) + " (process " +
                   readableName(pid) + ")";
        }
    }
    return {};
}

} // namespace

CardLock::CardLock(std::string path)
    : path_(std::move(path)) {}

CardLock::~CardLock() {
    release();
}

void CardLock::release() {
    if (held_) {
        givePortsBack(); // before the next tester can have the card
        held_ = false;
    }
    if (fd_ >= 0) {
        close(fd_); // releases the lock
        fd_ = -1;
    }
}

std::string CardLock::defaultPath() {
    // Lets tests run beside a tester that holds the real lock, and beside each other. Not
    // for a program run with the port capability: there secure_getenv gives nothing, so
    // the environment cannot take one card's users apart.
    // A relative one is kept, to be refused in words when the lock is taken.
    if (const char* chosen = secure_getenv("KORVIX_CARD_LOCK"); chosen && chosen[0] != '\0') {
        return chosen;
    }
    struct stat folder {};
    const bool runLock = stat("/run/lock", &folder) == 0 && S_ISDIR(folder.st_mode);
    return std::string(runLock ? "/run/lock" : "/tmp") + "/korvix-card-tester.lock";
}

card::Refusal CardLock::openFile() {
    if (path_.empty() || path_[0] != '/') {
        return card::Refusal::because("The card's lock file must be named by an absolute path, "
                                      "not '" +
                                      readableName(path_) + "', so the card is not used.");
    }
    const auto refused = [this](const std::string& why) {
        return card::Refusal::because("The card's lock file " + path_ + " " + why +
                                      ", so the card is not used.");
    };
    // An existing file is only opened, never changed: flock needs no write access. Not
    // through a link someone left in the shared folder, and neither blocking nor taking a
    // terminal, so that a FIFO or a device put there is refused rather than waited on.
    constexpr int existing = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(path_.c_str(), existing);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        fd = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) { // another tester made it meanwhile
            fd = open(path_.c_str(), existing);
        }
    }
    if (fd < 0) {
        const int error = errno;
        return refused(error == ELOOP
                           ? std::string("is a symbolic link")
                           : "cannot be opened (" + std::string(std::strerror(error)) + ")");
    }
    struct stat file {};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        close(fd);
        return refused("is not a regular file");
    }
    if (file.st_nlink != 1) {
        // Another name for someone's file: taking it would lock, and once would have
        // opened up, whatever that file is.
        close(fd);
        return refused("has more than one name (a hard link)");
    }
    if (created) {
        fchmod(fd, 0666); // whoever comes next must be able to open it too, whatever our umask
    }
    fd_ = fd;
    return {};
}

card::Refusal CardLock::acquire() {
    if (held_) {
        return {};
    }
    if (fd_ < 0) {
        if (card::Refusal refused = openFile()) {
            givePortsBack();
            return refused;
        }
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return {};
    }
    givePortsBack(); // a library loaded before the lock was asked for keeps nothing
    const std::string holder = holderOf(fd_);
    return card::Refusal::because(
        "The card is in use by " + (holder.empty() ? std::string("another tester") : holder) +
        ". One card, one user: close that one first. Nothing was sent to the card.");
}
#else
CardLock::CardLock(std::string path)
    : path_(std::move(path)) {}
CardLock::~CardLock() = default;
void CardLock::release() {
    held_ = false;
}
std::string CardLock::defaultPath() {
    return {};
}
card::Refusal CardLock::acquire() {
    held_ = true;
    return {};
}
#endif

std::string readableName(std::string_view raw) {
    std::string shown;
    for (const char c : raw.substr(0, kReadableNameLimit)) {
        shown += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return raw.size() > kReadableNameLimit ? shown + "..." : shown;
}

} // namespace driver
