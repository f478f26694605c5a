/*
 * Builds a power-of-two ring and fills its producer side: indices run on unmasked, and storing
 * head_ last, with release, shows the consumer a batch whole.
 */
#include "monitor/sample_queue.h"

#include <bit>

namespace monitor {

SampleQueue::SampleQueue(std::size_t capacity)
    : mask_(std::bit_ceil(capacity < 2 ? std::size_t(2) : capacity) - 1)
    , slots_(std::make_unique_for_overwrite<SampleRecord[]>(mask_ + 1)) {}

bool SampleQueue::tryPush(const SampleRecord* records, std::size_t count) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    // With 8 slots, head 10 and cachedTail_ 4, pushing 3 needs 9, so tail_ is read afresh.
    if (head + count - cachedTail_ > mask_ + 1) {
        cachedTail_ = tail_.load(std::memory_order_acquire);
        if (head + count - cachedTail_ > mask_ + 1) {
            return false;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        slots_[(head + i) & mask_] = records[i];
    }
    head_.store(head + count, std::memory_order_release);
    return true;
}

} // namespace monitor
