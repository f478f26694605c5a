#pragma once

#include "card/port_driver.h"

#include <functional>
#include <string>

namespace card {

// Stands in front of every driver the windows use. Addresses outside the card's
// window never reach the driver: before the first lock the port fields are 0, and
// port 0 of a PC is its DMA controller. Such a read answers 0xFF, as an empty bus
// does, and such a write is dropped. The first failure the driver reports is told,
// once, in words.
class GuardedDriver final : public PortDriver {
public:
    using FailureSink = std::function<void(const std::string& text)>;

    GuardedDriver(PortDriver& inner, FailureSink onFirstFailure);

    std::int16_t Out8255(std::int16_t port, std::int16_t value) override;
    std::int16_t In8255(std::int16_t port) override;
    std::string lastFailure() const override { return inner_.lastFailure(); }

    static constexpr std::int16_t kEmptyBus = 0xFF;

private:
    void report(const std::string& what);

    PortDriver& inner_;
    FailureSink onFirstFailure_;
    bool reported_ = false;
};

} // namespace card
