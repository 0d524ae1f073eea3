/*
 * Blocks with std::atomic wait and wakes every waiter with notify_all.
 */
#include "device/cpu/word_wait.h"

void waitWhileEqual(const std::atomic<uint64_t>& word, uint64_t seen) {
    word.wait(seen, std::memory_order_acquire);
}

void wakeWordWaiters(std::atomic<uint64_t>& word) { word.notify_all(); }
