/*
 * Picks the driver that answers for the card: the real library, the simulation, or a fallback
 * between the two. source makes that choice from card_, and serialized_ is built on it. base_
 * keeps the current base, so the simulation can adopt it whenever it takes over.
 */
#include "card_access/card_access.h"

#include "card/address.h"
#include "card/encoding.h"

#include <utility>

namespace card_access {

// A null realCard is replaced by a new one, so the other methods use realCard_ without a check.
// The callback captures this and reads base_ when it runs, so a base set after construction
// counts.
CardAccess::CardAccess(Card card, std::unique_ptr<driver::RealCard> realCard, std::int16_t base)
    : card_(card)
    , realCard_(realCard ? std::move(realCard) : std::make_unique<driver::RealCard>())
    , simulated_(base)
    , fallback_(realCard_->library(), simulated_,
                [this](const std::string& reason) {
                    // It takes over at the base that was locked, before the call that chose
                    // it goes on.
                    simulated_.adoptBase(base_.load());
                    if (onFallback_) {
                        onFallback_(reason);
                    }
                })
    , serialized_(source())
    , base_(base) {
    if (card_ == Card::Simulated) {
        fallback_.useSimulated();
    }
    // A real card is taken for this process alone from its first access.
    fallback_.setClaim([this] { return realCard_->claim(); });
}

CardAccess::~CardAccess() = default;

card::PortDriver& CardAccess::source() {
    switch (card_) {
    case Card::Real:
        return realCard_->library();
    case Card::Simulated:
        return simulated_;
    case Card::RealElseSimulated:
        break;
    }
    return fallback_;
}

card::Refusal CardAccess::take(const std::string& instead) {
    // The other choices go ahead without claiming or loading anything here.
    if (card_ != Card::Real) {
        return {};
    }
    if (card::Refusal refused = realCard_->claim()) {
        return refused;
    }
    // Loading follows the claim, so a refused card loads no library here; a failed load gives the
    // claim back.
    if (!realCard_->library().load()) {
        realCard_->release();
        return card::Refusal::because("no card driver library could be loaded (" +
                                      realCard_->library().loadError() + "); " + instead);
    }
    return {};
}

bool CardAccess::usingSimulated() const {
    return card_ == Card::Simulated ||
           (card_ == Card::RealElseSimulated && fallback_.usingSimulated());
}

std::string CardAccess::driverName() const {
    return usingSimulated() ? std::string("simulated") : realCard_->library().path();
}

void CardAccess::setBase(std::int16_t base) {
    // Stored even while the simulation is not in use, for the fallback callback to hand over
    // later.
    base_ = base;
    if (usingSimulated()) {
        simulated_.adoptBase(base);
    }
}

std::string CardAccess::recordNote() const {
    return usingSimulated() ? std::string{} : realCard_->kernelClaimsNote().value_or("");
}

void CardAccess::leaveAllInputs(std::int16_t base) {
    // A real card not held, or a fallback not yet decided, is left alone, so this does not become
    // the first access. With base 0x300 the write goes to 0x303.
    const bool reached =
        card_ == Card::Simulated || (card_ == Card::Real ? realCard_->held() : fallback_.decided());
    if (reached && base >= card::kFirstBase && base <= card::kLastBase) {
        serialized_.Out8255(card::portMap(base).control, card::kAllInputsControl);
    }
}

void CardAccess::useSimulated() {
    if (card_ != Card::RealElseSimulated) {
        return;
    }
    // The switch and the base change share one held step, and the real card is released only after
    // it.
    serialized_.whileHeld([this] {
        fallback_.useSimulated();
        simulated_.adoptBase(base_.load());
    });
    realCard_->release(); // the ports, then the lock
}

} // namespace card_access
