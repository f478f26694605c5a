#pragma once

#include "card/port_driver.h"
#include "card/refusal.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace driver {

class LibraryDriver;

// Uses the driver library when it loads, and the simulated card when it does not.
// The choice is made at the first call, which is when the library is loaded, and is
// told once through the sink so the user is never led to think a card answered.
class FallbackDriver final : public card::PortDriver {
public:
    using FallbackSink = std::function<void(const std::string& reason)>;
    // Asked once, when the library is chosen: refused when the card may not be used
    // (another tester holds it); then every call fails with the reason and nothing
    // reaches the library.
    using Claim = std::function<card::Refusal()>;

    FallbackDriver(LibraryDriver& library, card::PortDriver& simulated, FallbackSink onSimulated);

    std::int16_t Out8255(std::int16_t port, std::int16_t value) override;
    std::int16_t In8255(std::int16_t port) override;
    std::string lastFailure() const override;

    void setClaim(Claim claim) { claim_ = std::move(claim); }

    // Chooses the simulated card now, whatever library is installed; says nothing.
    void useSimulated() { chosen_ = &simulated_; }
    // True once the simulated card has been chosen.
    bool usingSimulated() const { return chosen_ == &simulated_; }
    // True once the first call has chosen where the calls go.
    bool decided() const { return chosen_ != nullptr; }

private:
    // Where the calls go when the claim was refused.
    class Refused final : public card::PortDriver {
    public:
        std::int16_t Out8255(std::int16_t, std::int16_t) override { return -1; }
        std::int16_t In8255(std::int16_t) override { return -1; }
        std::string lastFailure() const override { return text; }
        std::string text;
    };

    card::PortDriver& chosen();

    LibraryDriver& library_;
    card::PortDriver& simulated_;
    FallbackSink onSimulated_;
    Claim claim_;
    Refused refused_;
    card::PortDriver* chosen_ = nullptr;
};

// What the user is told, once, when the simulated card takes over: why, in words; and
// what the main window then shows for as long as the program runs.
std::string simulatedCardNotice(const std::string& reason, std::int16_t base);
inline constexpr const char* kSimulatedCardLabel = "Simulated card: no driver library";
inline constexpr const char* kSimulatedOnlyLabel = "Simulated card (--simulated)";

} // namespace driver
