#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace monitor {

// What the sampling thread hands over: one record a change, a gap or a new stretch. Plain
// data, so the queue's memory is only touched as records come.
struct SampleRecord {
    enum class Kind : std::uint8_t { Begin, Stretch, Change, GapFrom, GapTo };
    std::int64_t us;
    std::uint32_t levels; // Begin, Change, GapTo: every sampled line's level
    std::uint32_t detail; // Begin: the sampled lines; Stretch: the period; GapFrom: cause
    Kind kind;
};

// A bounded single-producer single-consumer queue of records: the sampling thread pushes,
// one consumer thread takes, and neither ever waits on the other. A push that does not
// fit is refused whole, for the sampler to count as lost.
class SampleQueue {
public:
    // capacity is rounded up to a power of two.
    explicit SampleQueue(std::size_t capacity);

    // Pushes all of records, or none when they do not fit. Producer only.
    bool tryPush(const SampleRecord* records, std::size_t count);
    // Calls take(record) for every record pushed so far, in order. Consumer only.
    template <typename Take> std::size_t drain(Take&& take) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t head = head_.load(std::memory_order_acquire);
        for (std::size_t at = tail; at != head; ++at) {
            take(slots_[at & mask_]);
        }
        tail_.store(head, std::memory_order_release);
        return head - tail;
    }
    std::size_t capacity() const { return mask_ + 1; }

private:
    std::size_t mask_;
    std::unique_ptr<SampleRecord[]> slots_;
    // Each index on its own cache line: the two threads never share one they write.
    alignas(64) std::atomic<std::size_t> head_{0}; // written by the producer
    alignas(64) std::atomic<std::size_t> tail_{0}; // written by the consumer
    alignas(64) std::size_t cachedTail_ = 0;       // the producer's last look at tail_
};

} // namespace monitor
