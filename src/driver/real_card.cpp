/*
 * Puts a standing refusal ahead of the card's lock, and reports on the kernel's claims from the
 * reading stored at load or, without one, from a fresh one.
 */
#include "driver/real_card.h"

#include "driver/kernel_claims.h"

#include <utility>

namespace driver {

RealCard::RealCard(std::string libraryName, std::string lockPath)
    : library_(std::move(libraryName))
    , lock_(std::move(lockPath)) {}

card::Refusal RealCard::claim() {
    if (refusedForGood_) {
        return *refusedForGood_;
    }
    return lock_.acquire();
}

void RealCard::noteClaimsAtLoad() {
    claimsShownAtLoad_ = claimsShown(ioportsTable());
}

std::optional<std::string> RealCard::kernelClaimsNote() const {
#ifdef __linux__
    // A stored false is a reading too, so the optional is tested before its value.
    if (!(claimsShownAtLoad_ ? *claimsShownAtLoad_ : claimsShown(ioportsTable()))) {
        return std::string(kClaimsUnreadable);
    }
#endif
    return std::nullopt; // read and shown, or no such table where the program runs
}

} // namespace driver
