/*
 * Sends every port call to one target, picked at the first read or write unless useSimulated came
 * earlier, and kept from then on.
 */
#include "driver/fallback_driver.h"

#include "card/hex_text.h"
#include "driver/library_driver.h"

#include <utility>

namespace driver {

FallbackDriver::FallbackDriver(LibraryDriver& library, card::PortDriver& simulated,
                               FallbackSink onSimulated)
    : library_(library)
    , simulated_(simulated)
    , onSimulated_(std::move(onSimulated)) {}

card::PortDriver& FallbackDriver::chosen() {
    if (!chosen_) {
        if (library_.load()) {
            // Asked only once the library has loaded, so falling back to the simulated card never
            // makes a claim; with no claim set, the empty refusal lets the library be used.
            const card::Refusal refused = claim_ ? claim_() : card::Refusal();
            refused_.text = refused.reason();
            chosen_ = refused ? &refused_ : static_cast<card::PortDriver*>(&library_);
        } else {
            // Set before the sink runs, so a port call made from inside it would not choose again.
            chosen_ = &simulated_;
            if (onSimulated_) {
                onSimulated_(library_.loadError());
            }
        }
    }
    return *chosen_;
}

std::int16_t FallbackDriver::Out8255(std::int16_t port, std::int16_t value) {
    return chosen().Out8255(port, value);
}

std::int16_t FallbackDriver::In8255(std::int16_t port) {
    return chosen().In8255(port);
}

std::string FallbackDriver::lastFailure() const {
    // Asking for a failure before any choice gives an empty text and loads nothing.
    return chosen_ ? chosen_->lastFailure() : std::string{};
}

std::string simulatedCardNotice(const std::string& reason, std::int16_t base) {
    return "No card driver library could be loaded, so the tester is using its built-in "
           "simulated card at " +
           card::hexText(unsigned(base)) + " hex. Nothing it shows comes from a real card.\n\n" +
           reason;
}

} // namespace driver
