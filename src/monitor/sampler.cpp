#include "monitor/sampler.h"

#include "card/address.h"
#include "card/encoding.h"
#include "card/hex_text.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace monitor {

Sampler::Sampler(card::PortDriver& driver, Recording& recording)
    : driver_(driver)
    , recording_(recording) {}

Sampler::~Sampler() {
    stop();
}

std::string Sampler::failure() const {
    const std::lock_guard<std::mutex> hold(failureMutex_);
    return failure_;
}

bool Sampler::read(const Options& options, std::uint32_t& levels) {
    const card::PortMap map = card::portMap(options.base);
    levels = 0;
    for (std::size_t port = 0; port < 3; ++port) {
        if (!options.ports[port]) {
            continue;
        }
        const std::int16_t address = map[card::kPorts[port]];
        const std::int16_t value = driver_.In8255(address);
        if (!card::isByte(value)) {
            std::string text = "the card driver failed reading " + card::hexAddress(address);
            if (const std::string why = driver_.lastFailure(); !why.empty()) {
                text += ": " + why;
            }
            const std::lock_guard<std::mutex> hold(failureMutex_);
            failure_ = text;
            return false;
        }
        levels |= std::uint32_t(value) << (8 * port);
    }
    return true;
}

void Sampler::start(const Options& options) {
    stop();
    {
        const std::lock_guard<std::mutex> hold(failureMutex_);
        failure_.clear();
    }
    std::uint32_t mask = 0;
    for (std::size_t port = 0; port < 3; ++port) {
        mask |= options.ports[port] ? 0xFFu << (8 * port) : 0u;
    }
    const Clock::time_point start = Clock::now();
    std::uint32_t levels = 0;
    if (!read(options, levels)) {
        return;
    }
    if (recording_.started()) {
        recording_.sample(start, levels, mask);
    } else {
        recording_.begin(start, levels, mask);
    }
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this, options, start, mask] { loop(options, start, mask); });
}

void Sampler::stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    running_ = false;
}

void Sampler::loop(Options options, Clock::time_point start, std::uint32_t mask) {
#ifdef __linux__
    // The kernel may otherwise let a sleep run up to 50 us late, half a beat at 100 us.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
#endif
    const auto period = std::chrono::microseconds(options.periodUs);
    const auto spin = std::chrono::microseconds(std::min(options.periodUs / 4, 50));
    Clock::time_point beat = start;
    while (!stop_) {
        beat += period;
        std::this_thread::sleep_until(beat - spin);
        while (Clock::now() < beat) {
            // the last few microseconds are waited out awake
        }
        Clock::time_point taken = Clock::now();
        if (taken - beat >= period) {
            // Beats that went by while this thread could not run are counted, not invented.
            const auto missed = std::uint64_t((taken - beat) / period);
            recording_.overrun(missed);
            beat += period * long(missed);
        }
        std::uint32_t levels = 0;
        if (!read(options, levels)) {
            break;
        }
        recording_.sample(taken, levels, mask);
        if (onSample) {
            onSample(beat, taken);
        }
    }
    running_ = false;
}

} // namespace monitor
