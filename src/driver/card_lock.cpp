#include "driver/card_lock.h"

#include "driver/privilege.h"
#include "driver/readable.h"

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

#ifdef _WIN32
#include "driver/windows_text.h"

#include <windows.h>

#include <cstdlib>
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
            const std::string program = readableText(programOf(pid), kReadableNameLimit);
            return (program.empty() ? std::string("a process") : program) + " (process " +
                   readableText(pid, kReadableNameLimit) + ")";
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
                                      readableText(path_, kReadableNameLimit) +
                                      "', so the card is not used.");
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
#elif defined(_WIN32)
namespace {

// The lock is a byte far past the end of the file; the file itself holds the holder's
// process number, which the next tester reads to name it.
constexpr DWORD kLockedByte = 0x7FFFFFFF;

std::string holderName(HANDLE file) {
    char text[32] = {};
    DWORD got = 0;
    OVERLAPPED at{};
    if (!ReadFile(file, text, sizeof text - 1, &got, &at) || got == 0) {
        return {};
    }
    const unsigned long pid = std::strtoul(text, nullptr, 10);
    HANDLE process =
        pid ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid)) : nullptr;
    if (!process) {
        return {};
    }
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    std::wstring program = QueryFullProcessImageNameW(process, 0, path, &length)
                               ? std::wstring(path, length)
                               : std::wstring();
    CloseHandle(process);
    program = program.substr(program.find_last_of(L"\\/") + 1);
    return (program.empty() ? std::string("a process")
                            : readableText(utf8(program), kReadableNameLimit)) +
           " (process " + std::to_string(pid) + ")";
}

} // namespace

CardLock::CardLock(std::string path)
    : path_(std::move(path)) {}

CardLock::~CardLock() {
    release();
}

void CardLock::release() {
    if (file_) {
        CloseHandle(static_cast<HANDLE>(file_)); // releases the lock
        file_ = nullptr;
    }
    held_ = false;
}

std::string CardLock::defaultPath() {
    // Lets tests run beside a tester that holds the real lock, and beside each other.
    if (const char* chosen = std::getenv("KORVIX_CARD_LOCK");
        chosen && chosen[0] && chosen[1] == ':') {
        return chosen;
    }
    // A folder every user of the machine reaches.
    const char* common = std::getenv("ProgramData");
    const std::string folder =
        std::string(common && common[0] ? common : "C:\\ProgramData") + "\\Korvix Card Tester";
    CreateDirectoryW(wide(folder).c_str(), nullptr);
    return folder + "\\card.lock";
}

card::Refusal CardLock::acquire() {
    if (held_) {
        return {};
    }
    if (!file_) {
        const std::wstring path = wide(path_);
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // Another user's file: reading is enough to lock it.
            file = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        if (file == INVALID_HANDLE_VALUE) {
            return card::Refusal::because(
                "The card's lock file " + path_ + " cannot be opened (Windows error " +
                std::to_string(GetLastError()) + "), so the card is not used.");
        }
        file_ = file;
    }
    HANDLE file = static_cast<HANDLE>(file_);
    OVERLAPPED at{};
    at.Offset = kLockedByte;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        held_ = true;
        const std::string pid = std::to_string(GetCurrentProcessId());
        DWORD written = 0;
        OVERLAPPED start{};
        if (WriteFile(file, pid.data(), DWORD(pid.size()), &written, &start)) {
            SetFilePointer(file, LONG(pid.size()), nullptr, FILE_BEGIN);
            SetEndOfFile(file);
        }
        return {};
    }
    const std::string holder = holderName(file);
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

} // namespace driver
