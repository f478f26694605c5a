/*
 * Does the file writer's system work on Windows, with C runtime descriptors for the contents and
 * Win32 calls for names. A temporary file goes through createBeside, writeAll and finish, and only
 * then through replace or placeNew: the runtime opens it without sharing deletion, so Windows
 * refuses to rename it while the descriptor is open. discard ends a file that is not moved.
 * Runtime failures are read from errno by lastError, Win32 ones from GetLastError for
 * windowsError, and each must be read before another call changes it.
 */
#include "files/platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace files::platform {
namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary file's name keeps at most this much of the file's.
constexpr std::size_t kNameKept = 200;

std::string temporaryName(const std::string& path, const std::string& tag) {
    return folderOf(path) + nameOf(path).substr(0, kNameKept) + tag;
}

std::string windowsError(DWORD code) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, sizeof text, nullptr);
    // A code the system has no text for gives length 0, so the message stays empty and the number
    // is reported instead.
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message.empty() ? "Windows error " + std::to_string(code) : message;
}

} // namespace

std::string lastError() {
    return std::strerror(errno);
}

card::Refusal replaceable(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return {};
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return card::Refusal::because("it is a folder, not a regular file, and is left alone");
    }
    // A device name (CON, NUL, COM1) is no file on the disk.
    const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    // Opened with no access rights, only to ask its type; a name that cannot be opened is let
    // through here.
    if (file != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(file);
        CloseHandle(file);
        if (type != FILE_TYPE_DISK) {
            return card::Refusal::because("it is a device, not a regular file, and is left alone");
        }
    }
    return {};
}

card::OrRefused<Temporary> createBeside(const std::string& path) {
    const std::string name = nameOf(path);
    if (name.empty() || name == "." || name == "..") {
        return card::Refusal::because("it names a folder, not a file");
    }
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        // Masked to 48 bits, the number takes exactly 12 hex digits, 14 bytes with the dot and the
        // ending zero.
        std::snprintf(suffix, sizeof suffix, ".%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        const std::string tag = std::string(suffix) + ".part";
        const std::string temporary = temporaryName(path, tag);
        // _O_EXCL makes an existing name fail with EEXIST, which leads to another tag; _O_BINARY
        // keeps line feeds from being written as CR LF.
        const int handle = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                                 _S_IREAD | _S_IWRITE);
        if (handle >= 0) {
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
        // _write returns its count as an int, so a chunk stays within 1 GiB: 2.5 GiB goes out as
        // 1, 1 and 0.5.
        const unsigned chunk = data.size() > 1u << 30 ? 1u << 30 : unsigned(data.size());
        const int written = _write(handle, data.data(), chunk);
        if (written < 0) {
            return card::Refusal::because(lastError());
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

card::Refusal finish(int handle) {
    card::Refusal refused;
    if (_commit(handle) != 0) {
        refused = card::Refusal::because(lastError());
    }
    // Closed even after a failed flush, but the flush's error, the earlier one, is what is
    // reported.
    if (_close(handle) != 0 && !refused) {
        refused = card::Refusal::because(lastError());
    }
    return refused;
}

card::Refusal replace(const std::string& temporary, const std::string& target) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails; the temporary file is beside
    // its target, so this stays a rename.
    if (!MoveFileExA(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return card::Refusal::because(windowsError(GetLastError()));
    }
    return {};
}

card::Refusal placeNew(const std::string& temporary, const std::string& target) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails where the name is taken.
    if (!MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        return card::Refusal::because(error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                                          ? std::string(kTaken)
                                          : windowsError(error));
    }
    return {};
}

bool taken(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool reachedBeside(const Temporary& temporary, const std::string& path) {
    // Two names alike in their first 200 bytes would share one temporary name, so a cut name
    // proves nothing.
    if (temporary.path.empty() || !temporary.wholeName || nameOf(path).size() > kNameKept) {
        return false;
    }
    // Its tag is 48 random bits, so no other file has that name: found there, it is this
    // one.
    const DWORD there = GetFileAttributesA(temporaryName(path, temporary.tag).c_str());
    return there != INVALID_FILE_ATTRIBUTES && !(there & FILE_ATTRIBUTE_DIRECTORY);
}

void discard(Temporary& temporary) {
    // finish takes the descriptor by value and cannot reset it here, so the caller must set handle
    // to -1 afterwards or it is closed twice. Closing comes before DeleteFileA, which fails while
    // the runtime still holds the file open.
    if (temporary.handle >= 0) {
        _close(temporary.handle);
        temporary.handle = -1;
    }
    if (!temporary.path.empty()) {
        DeleteFileA(temporary.path.c_str());
        temporary.path.clear();
    }
}

void keepStandardStreamsOpen() {}

bool standardOutputWasClosed() {
    return false;
}

} // namespace files::platform
