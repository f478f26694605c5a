#pragma once

#include "card/address.h"
#include "card/port_driver.h"
#include "card/refusal.h"
#include "driver/fallback_driver.h"
#include "driver/library_driver.h"
#include "driver/real_card.h"
#include "driver/serialized_driver.h"
#include "simulated_card/simulated_card.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace card_access {

// Which card the user asked for.
enum class Card {
    // The real card, through the driver library, or none: the Card Check and the Input
    // Monitor, in their own windows and headless.
    Real,
    // The simulated card, whatever library is installed (--simulated).
    Simulated,
    // The real card where the driver library loads, else the simulated card, chosen at
    // the first call: the main window.
    RealElseSimulated,
};

// The stack in front of the card, built once from the choice: the driver library or
// the simulated card (or the first falling back to the second), the card's lock that
// keeps a real card this process's alone, and in front of them the one lock every call
// passes, from any thread.
class CardAccess {
public:
    // What the user is told when the simulated card takes over: why, in words. Called
    // inside the driver call that chose it, on the thread that made it and with the
    // driver's lock held, so it must only queue what it does.
    using FallbackSink = std::function<void(const std::string& reason)>;

    // With the real card made (and perhaps taken, its lock and then its library) at start;
    // the simulated card sits at base until a base is locked.
    CardAccess(Card card, std::unique_ptr<driver::RealCard> realCard,
               std::int16_t base = card::kFirstBase);
    ~CardAccess();
    CardAccess(const CardAccess&) = delete;
    CardAccess& operator=(const CardAccess&) = delete;

    // The way every call goes.
    card::PortDriver& driver() { return serialized_; }

    // Takes the real card for this process: its lock first, so that a second tester loads
    // and touches nothing, then the driver library. A missing library's reason ends in
    // instead, which says how to practise without one. Nothing to take on the simulated
    // card; the main window's card is taken at its first call.
    card::Refusal take(const std::string& instead);

    // The simulated card, where one is used or may be taken over by: none for Real.
    simulated::SimulatedCard* simulatedCard() {
        return card_ == Card::Real ? nullptr : &simulated_;
    }
    bool usingSimulated() const;
    // "simulated", or the driver library's file once it is loaded.
    std::string driverName() const;
    // What a record of the card must say besides its verdict (that the kernel's claims on
    // the ports could not be read); empty on the simulated card, or where there is nothing.
    std::string recordNote() const;

    // Where the simulated card answers when it takes over: the base locked last.
    void setBase(std::int16_t base);
    void onFallback(FallbackSink sink) { onFallback_ = std::move(sink); }
    // Goes on with the simulated card instead of a real card that failed or was refused:
    // the card's lock is given up, and the simulated card answers from the next call.
    void useSimulated();
    // Makes every port of the card at base an input (9B), where this process has reached
    // a card at all: for a program asked to end, whose card must not be left driving.
    void leaveAllInputs(std::int16_t base);

private:
    card::PortDriver& source();

    Card card_;
    std::unique_ptr<driver::RealCard> realCard_; // the library, and its lock given up with it
    simulated::SimulatedCard simulated_;
    driver::FallbackDriver fallback_;
    driver::SerializedDriver serialized_;
    std::atomic<std::int16_t> base_;
    FallbackSink onFallback_;
};

} // namespace card_access
