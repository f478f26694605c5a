#pragma once

#include "card/refusal.h"

#include <string>

namespace driver {

// One card, one user: an exclusive lock on the card's window, taken by whichever process
// drives a card through a driver library (never for the simulated card). It is a flock
// on a file in a folder every user can reach, so it dies with its process. Elsewhere
// than on Linux it always succeeds.
class CardLock {
public:
    explicit CardLock(std::string path = defaultPath());
    ~CardLock();
    CardLock(const CardLock&) = delete;
    CardLock& operator=(const CardLock&) = delete;

    // Takes the lock, or keeps it; refused, naming the holder, when another has it.
    card::Refusal acquire();
    bool held() const { return held_; }

    // /run/lock/korvix-card-tester.lock, or in /tmp where there is no /run/lock; an
    // absolute KORVIX_CARD_LOCK names another, except in secure mode.
    static std::string defaultPath();

private:
    std::string path_;
    int fd_ = -1;
    bool held_ = false;
};

} // namespace driver
