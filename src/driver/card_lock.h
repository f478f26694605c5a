#pragma once

#include "card/refusal.h"

#include <string>
#include <string_view>

namespace driver {

// One card, one user: an exclusive lock on the card's window, taken by whichever process
// drives a card through a driver library (never for the simulated card). It is a flock
// on a file in a folder every user can reach, so it dies with its process; on Windows a
// LockFileEx on a file under %ProgramData%. The ports a driver library was granted go
// with it: they are given back when the lock is refused and when it is released.
// Elsewhere it always succeeds.
class CardLock {
public:
    explicit CardLock(std::string path = defaultPath());
    ~CardLock();
    CardLock(const CardLock&) = delete;
    CardLock& operator=(const CardLock&) = delete;

    // Takes the lock, or keeps it; refused, naming the holder, when another has it, and
    // when the file is not one the lock can safely be taken on: a relative path, a link,
    // anything but a regular file with one name.
    card::Refusal acquire();
    bool held() const { return held_; }
    // Gives the ports back, then the lock.
    void release();

    // /run/lock/korvix-card-tester.lock, or in /tmp where there is no /run/lock; an
    // absolute KORVIX_CARD_LOCK names another, except in secure mode.
    static std::string defaultPath();

private:
    card::Refusal openFile();

    std::string path_;
    int fd_ = -1;
    void* file_ = nullptr; // Windows: the lock file's handle
    bool held_ = false;
};

} // namespace driver
