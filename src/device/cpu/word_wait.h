// Waiting on a 64-bit atomic word until another thread changes it: one implementation per
// system (word_wait_posix.cpp, word_wait_windows.cpp). On Linux it is std::atomic's own
// wait and notify (a futex); on Windows WaitOnAddress, since the C++ library of Debian's
// MinGW compiler (GCC 12.2) can miss a notify_all there and leave a waiter asleep for good.
#pragma once

#include <atomic>
#include <cstdint>

// Returns once `word` may no longer hold `seen` (it can return early: check again).
void waitWhileEqual(const std::atomic<uint64_t>& word, uint64_t seen);
// Wakes every thread waiting on `word`.
void wakeWordWaiters(std::atomic<uint64_t>& word);
