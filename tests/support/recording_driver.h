#pragma once

#include "card/port_driver.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

// A driver that records every call reaching it, with its result. On its own it answers
// reads from a table; given an inner driver it passes every call on to it.
class RecordingDriver final : public card::PortDriver {
public:
    explicit RecordingDriver(card::PortDriver* inner = nullptr)
        : inner_(inner) {}

    enum class Kind { Out, In };
    struct Call {
        Kind kind;
        std::int16_t port;
        std::int16_t value; // written value, or the value the read returned
        bool operator==(const Call&) const = default;
    };

    std::int16_t Out8255(std::int16_t port, std::int16_t value) override {
        calls.push_back({Kind::Out, port, value});
        return inner_ ? inner_->Out8255(port, value) : writeStatus;
    }
    std::int16_t In8255(std::int16_t port) override {
        const std::int16_t value = inner_ ? inner_->In8255(port) : tableRead(port);
        calls.push_back({Kind::In, port, value});
        return value;
    }
    std::string lastFailure() const override { return failureText; }

    std::vector<Call> writes() const { return only(Kind::Out); }
    std::vector<Call> readsMade() const { return only(Kind::In); }
    void clear() { calls.clear(); }

    std::vector<Call> calls;
    std::map<std::int16_t, std::int16_t> reads;
    std::int16_t defaultRead = 0xFF;
    std::int16_t writeStatus = 0;
    std::string failureText;

private:
    std::int16_t tableRead(std::int16_t port) const {
        const auto found = reads.find(port);
        return found == reads.end() ? defaultRead : found->second;
    }
    std::vector<Call> only(Kind kind) const {
        std::vector<Call> result;
        for (const Call& call : calls) {
            if (call.kind == kind) {
                result.push_back(call);
            }
        }
        return result;
    }

    card::PortDriver* inner_;
};

// How a failing test prints a call: "Out(0x300, 5)", "In(0x301) = 255".
inline void PrintTo(const RecordingDriver::Call& call, std::ostream* os) {
    *os << (call.kind == RecordingDriver::Kind::Out ? "Out(0x" : "In(0x") << std::hex << call.port
        << std::dec;
    if (call.kind == RecordingDriver::Kind::Out) {
        *os << ", " << call.value << ")";
    } else {
        *os << ") = " << call.value;
    }
}

inline RecordingDriver::Call out(std::int16_t port, std::int16_t value) {
    return {RecordingDriver::Kind::Out, port, value};
}
inline RecordingDriver::Call in(std::int16_t port, std::int16_t value) {
    return {RecordingDriver::Kind::In, port, value};
}

} // namespace testing_support
