// The demo clock: ticks of 1/20 second since the main loop began.
#pragma once

#include <cstdint>

class DemoClock {
public:
    explicit DemoClock(int startTick = 0) : startTick(startTick) {}

    // The loop begins: the timer's reading now.
    void start(uint32_t nowMs) { lastTimerMs = nowMs; }
    // The time a frame plays at: the clock before the frame's own time is added.
    double frameTime() const { return demoClock + startTick; }
    // After a frame: adds the milliseconds since the last reading x 0.02. The difference
    // is taken in 32-bit arithmetic, so a timer wrap does no harm.
    void advance(uint32_t nowMs) {
        demoClock += static_cast<uint32_t>(nowMs - lastTimerMs) * 0.02;
        lastTimerMs = nowMs;
    }
    // A seek: the next frame plays at `tick`, and time counts on from the timer's `nowMs`.
    void jumpTo(double tick, uint32_t nowMs) {
        demoClock = tick - startTick;
        lastTimerMs = nowMs;
    }
    // After a frame of a capture at `fps` frames per second: exactly 20 / fps ticks.
    // Counted from the frame number, so no rounding error builds up.
    void advanceFrame(int fps) {
        ++frames;
        demoClock = frames * 20.0 / fps;
    }

    double demoClock = 0;
    uint32_t lastTimerMs = 0;
    int startTick = 0;
    int64_t frames = 0;
};
