/*
 * Checks each port address before passing a call to the wrapped driver, and turns the first
 * failure into a message for the sink. Results from the inner driver are returned unchanged, so
 * callers still see the later failures that report keeps quiet. The inner driver is held by
 * reference and must outlive this object.
 */
#include "card/guarded_driver.h"

#include "card/address.h"
#include "card/encoding.h"

#include "card/hex_text.h"

#include <utility>

namespace card {

GuardedDriver::GuardedDriver(PortDriver& inner, FailureSink onFirstFailure)
    : inner_(inner)
    , onFirstFailure_(std::move(onFirstFailure)) {}

std::int16_t GuardedDriver::Out8255(std::int16_t port, std::int16_t value) {
    if (!inCardWindow(port)) {
        // Not negative, so the caller takes a dropped write as a success.
        return 0;
    }
    const std::int16_t status = inner_.Out8255(port, value);
    if (status < 0) {
        report("The card driver could not write " + std::to_string(value & 0xFF) + " to port " +
               hexAddress(port) + " (status " + std::to_string(status) +
               "). The card may not be in the state the window shows.");
    }
    return status;
}

std::int16_t GuardedDriver::In8255(std::int16_t port) {
    if (!inCardWindow(port)) {
        return kEmptyBus;
    }
    const std::int16_t value = inner_.In8255(port);
    if (!isByte(value)) {
        report("The card driver could not read port " + hexAddress(port) + " (it returned " +
               std::to_string(value) + "). The display shows \"" + kReadFailedText +
               "\" instead of a value.");
    }
    return value;
}

void GuardedDriver::report(const std::string& what) {
    if (reported_) {
        return;
    }
    // Set before the sink runs, so a driver call made from within it cannot report again.
    reported_ = true;
    std::string text = what;
    if (const std::string reason = inner_.lastFailure(); !reason.empty()) {
        text += "\n\nThe driver says: " + reason;
    }
    text += "\n\nFurther driver failures are not reported again.";
    if (onFirstFailure_) {
        onFirstFailure_(text);
    }
}

} // namespace card
