/*
 * Blocks and wakes through WaitOnAddress and WakeByAddressAll, using the atomic word's address.
 */
#include "device/cpu/word_wait.h"

#include <windows.h>

// WaitOnAddress compares the word's raw bytes.
static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t));

void waitWhileEqual(const std::atomic<uint64_t>& word, uint64_t seen) {
    WaitOnAddress(const_cast<std::atomic<uint64_t>*>(&word), &seen, sizeof seen, INFINITE);
}

void wakeWordWaiters(std::atomic<uint64_t>& word) { WakeByAddressAll(&word); }
