#include "driver/card_lock.h"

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
            std::ifstream cmdline("/proc/" + pid + "/cmdline");
            std::string program;
            std::getline(cmdline, program, '\0');
            const auto slash = program.rfind('/');
            program = slash == std::string::npos ? program : program.substr(slash + 1);
            return (program.empty() ? std::string("a process") : program) + " (process " + pid +
                   ")";
        }
    }
    return {};
}

} // namespace

CardLock::CardLock(std::string path)
    : path_(std::move(path)) {}

CardLock::~CardLock() {
    if (fd_ >= 0) {
        close(fd_); // releases the lock
    }
}

std::string CardLock::defaultPath() {
    // Lets tests run beside a tester that holds the real lock, and beside each other. Not
    // for a program run with the port capability: there secure_getenv gives nothing, so
    // the environment cannot take one card's users apart.
    if (const char* chosen = secure_getenv("KORVIX_CARD_LOCK"); chosen && chosen[0] == '/') {
        return chosen;
    }
    struct stat folder {};
    const bool runLock = stat("/run/lock", &folder) == 0 && S_ISDIR(folder.st_mode);
    return std::string(runLock ? "/run/lock" : "/tmp") + "/korvix-card-tester.lock";
}

card::Refusal CardLock::acquire() {
    if (held_) {
        return {};
    }
    if (fd_ < 0) {
        // Not through a link someone left in the shared folder; read-only will do for a
        // file another user created, since flock needs no write access.
        fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            fchmod(fd_, 0666); // whoever comes next must be able to open it too
        } else {
            fd_ = open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd_ < 0) {
            return card::Refusal::because("The card's lock file " + path_ + " cannot be opened (" +
                                          std::strerror(errno) + "), so the card is not used.");
        }
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return {};
    }
    const std::string holder = holderOf(fd_);
    return card::Refusal::because(
        "The card is in use by " + (holder.empty() ? std::string("another tester") : holder) +
        ". One card, one user: close that one first. Nothing was sent to the card.");
}
#else
CardLock::CardLock(std::string path)
    : path_(std::move(path)) {}
CardLock::~CardLock() = default;
std::string CardLock::defaultPath() {
    return {};
}
card::Refusal CardLock::acquire() {
    held_ = true;
    return {};
}
#endif

} // namespace driver
