#include "window/timer.h"

#include <SDL.h>

#include <atomic>

namespace {

// -1 until a frame clock is set.
std::atomic<int64_t> frameClock{-1};

} // namespace

uint32_t systemMilliseconds() {
    const int64_t set = frameClock.load(std::memory_order_relaxed);
    return set >= 0 ? uint32_t(set) : SDL_GetTicks();
}

void setFrameClockMilliseconds(uint32_t milliseconds) {
    frameClock.store(milliseconds, std::memory_order_relaxed);
}

void clearFrameClock() { frameClock.store(-1, std::memory_order_relaxed); }
