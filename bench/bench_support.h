#pragma once

#include "card/port_driver.h"
#include "toolkit/message_service.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace bench_support {

using Clock = std::chrono::steady_clock;

// A card that notes when each call reached it: every call, or only writes to one port
// (the first call of every Auto Test tick is the write to port A).
class StampingDriver final : public card::PortDriver {
public:
    static constexpr int kEveryCall = -1;
    explicit StampingDriver(int onlyWritesTo = kEveryCall)
        : onlyWritesTo_(onlyWritesTo) {}

    std::int16_t Out8255(std::int16_t port, std::int16_t) override {
        if (onlyWritesTo_ == kEveryCall || port == onlyWritesTo_) {
            stamps.push_back(Clock::now());
        }
        return 0;
    }
    std::int16_t In8255(std::int16_t) override {
        if (onlyWritesTo_ == kEveryCall) {
            stamps.push_back(Clock::now());
        }
        return 0xFF;
    }
    std::vector<Clock::time_point> stamps;

private:
    int onlyWritesTo_;
};

// No box is expected while measuring; one that comes is said on standard error.
class SilentMessages final : public toolkit::MessageService {
public:
    void show(const toolkit::Message& m) override {
        std::fprintf(stderr, "unexpected message: %s\n", m.text.toLocal8Bit().constData());
    }
};

} // namespace bench_support
