#include "window/timer.h"

#include <SDL.h>

#include <atomic>

namespace {

// -1 until a frame clock is set.
std::atomic<int64_t> frameClock{-1};

// The system's time counts from a day before SDL started, as a system timer counts from
// the machine's start: a late start plays unseen frames at the times before the start
// they stand for, and those must not fall below 0.
constexpr uint32_t kSystemTimeStart = 24u * 60 * 60 * 1000;

} // namespace

uint32_t systemMilliseconds() {
    const int64_t set = frameClock.load(std::memory_order_relaxed);
    return set >= 0 ? uint32_t(set) : kSystemTimeStart + SDL_GetTicks();
}

void setFrameClockMilliseconds(uint32_t milliseconds) {
    frameClock.store(milliseconds, std::memory_order_relaxed);
}

void clearFrameClock() { frameClock.store(-1, std::memory_order_relaxed); }

int64_t frameClockMilliseconds() { return frameClock.load(std::memory_order_relaxed); }
