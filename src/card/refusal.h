#pragma once

#include <optional>
#include <string>
#include <utility>

namespace card {

// What a step that may be refused answers: nothing when it went ahead, or why not, in
// words. A refusal cannot be dropped quietly: every function returning one must have its
// answer looked at.
//
//     if (const card::Refusal refused = lock.acquire()) {
//         return refused; // or show refused.reason()
//     }
class [[nodiscard]] Refusal {
public:
    // Went ahead.
    Refusal() = default;
    // Refused, for reason.
    static Refusal because(std::string reason) { return Refusal(std::move(reason)); }

    // True when refused.
    explicit operator bool() const { return reason_.has_value(); }
    // Why it was refused; empty when it went ahead.
    const std::string& reason() const {
        static const std::string none;
        return reason_ ? *reason_ : none;
    }

    bool operator==(const Refusal&) const = default;

private:
    explicit Refusal(std::string reason)
        : reason_(std::move(reason)) {}

    std::optional<std::string> reason_;
};

// A value, or why there is none: what a parser that says what was wrong answers.
//
//     const card::OrRefused<Fault> fault = parseFault(text);
//     if (!fault) {
//         return fault.refusal();
//     }
//     use(*fault);
template <typename T> class [[nodiscard]] OrRefused {
public:
    OrRefused(T value)
        : value_(std::move(value)) {}
    // refusal must be a refusal: an answer holds a value or says why not.
    OrRefused(Refusal refusal)
        : refusal_(refusal ? std::move(refusal) : Refusal::because("refused")) {}

    // True when there is a value.
    explicit operator bool() const { return value_.has_value(); }
    const T& operator*() const& { return *value_; }
    T& operator*() & { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    const Refusal& refusal() const { return refusal_; }

private:
    std::optional<T> value_;
    Refusal refusal_;
};

} // namespace card
