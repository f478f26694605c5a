#include "card_access/card_access.h"

#include <utility>

namespace card_access {

CardAccess::CardAccess(Card card, std::unique_ptr<driver::LibraryDriver> library, std::int16_t base)
    : card_(card)
    , library_(library ? std::move(library) : std::make_unique<driver::LibraryDriver>())
    , simulated_(base)
    , lock_(std::in_place)
    , fallback_(*library_, simulated_,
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
    fallback_.setClaim([this] { return lock_ ? lock_->acquire() : card::Refusal(); });
}

CardAccess::~CardAccess() = default;

card::PortDriver& CardAccess::source() {
    switch (card_) {
    case Card::Real:
        return *library_;
    case Card::Simulated:
        return simulated_;
    case Card::RealElseSimulated:
        break;
    }
    return fallback_;
}

card::Refusal CardAccess::take(const std::string& instead) {
    if (card_ != Card::Real) {
        return {};
    }
    if (card::Refusal refused = lock_->acquire()) {
        return refused;
    }
    if (!library_->load()) {
        return card::Refusal::because("no card driver library could be loaded (" +
                                      library_->loadError() + "); " + instead);
    }
    return {};
}

bool CardAccess::usingSimulated() const {
    return card_ == Card::Simulated ||
           (card_ == Card::RealElseSimulated && fallback_.usingSimulated());
}

std::string CardAccess::driverName() const {
    return usingSimulated() ? std::string("simulated") : library_->path();
}

void CardAccess::setBase(std::int16_t base) {
    base_ = base;
    if (usingSimulated()) {
        simulated_.adoptBase(base);
    }
}

void CardAccess::useSimulated() {
    if (card_ != Card::RealElseSimulated) {
        return;
    }
    serialized_.whileHeld([this] {
        fallback_.useSimulated();
        simulated_.adoptBase(base_.load());
    });
    lock_.reset();
}

} // namespace card_access
