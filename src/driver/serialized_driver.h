#pragma once

#include "card/port_driver.h"

#include <mutex>

namespace driver {

// The one place every call into the card passes, from any thread: a vendor's driver
// library need not be thread-safe, and the Input Monitor samples from a thread of its own.
class SerializedDriver final : public card::PortDriver {
public:
    explicit SerializedDriver(card::PortDriver& inner)
        : inner_(inner) {}

    std::int16_t Out8255(std::int16_t port, std::int16_t value) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        return inner_.Out8255(port, value);
    }
    std::int16_t In8255(std::int16_t port) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        return inner_.In8255(port);
    }
    std::string lastFailure() const override {
        const std::lock_guard<std::mutex> hold(mutex_);
        return inner_.lastFailure();
    }

    // Runs change with the lock held, so that no call is under way while it runs.
    template <typename Change> void whileHeld(Change&& change) {
        const std::lock_guard<std::mutex> hold(mutex_);
        change();
    }

private:
    card::PortDriver& inner_;
    mutable std::mutex mutex_;
};

} // namespace driver
