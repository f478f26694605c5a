#pragma once

#include "card/refusal.h"
#include "driver/card_lock.h"
#include "driver/library_driver.h"

#include <optional>
#include <string>

namespace driver {

// The real card for this process: its driver library and the card's lock, which go
// together. The lock is asked for before the library can reach the card, and when the lock
// goes (refused, released, or with this), so do the ports the kernel granted.
class RealCard {
public:
    explicit RealCard(std::string libraryName = kDriverLibraryName,
                      std::string lockPath = CardLock::defaultPath());
    RealCard(const RealCard&) = delete;
    RealCard& operator=(const RealCard&) = delete;

    LibraryDriver& library() { return library_; }
    const LibraryDriver& library() const { return library_; }

    // The card's lock for this process: refused, naming the holder, when another tester has
    // it; and, once the privileged start was refused it, with that refusal for good.
    card::Refusal claim();
    bool held() const { return lock_.held(); }
    // Gives the ports and the lock back; the library stays loaded.
    void release() { lock_.release(); }

    // At the privileged start: the ports can be had only then, so a refusal then stands.
    void refuseForGood(const card::Refusal& refused) { refusedForGood_ = refused; }
    // At the privileged start, once the library is loaded and before the privileges go:
    // whether the kernel showed its claims on the ports then, as the library read them.
    void noteClaimsAtLoad();

    // What a record of this card must say where the kernel's claims on its ports could not
    // be read (kernel_claims.h), when the library read them: at the privileged start, or
    // now, with the privileges the program has kept, which are the library's too.
    std::optional<std::string> kernelClaimsNote() const;

private:
    LibraryDriver library_;
    CardLock lock_; // after the library: released before it is unloaded
    std::optional<card::Refusal> refusedForGood_;
    std::optional<bool> claimsShownAtLoad_;
};

} // namespace driver
