// The system's millisecond timer (wraps after about 49 days; take differences in
// 32-bit unsigned arithmetic).
#pragma once

#include <cstdint>

using MillisecondTimer = uint32_t (*)();

uint32_t systemMilliseconds();

// Captures and benchmarks draw every frame however long it takes, so real time means
// nothing to them. Once a frame clock is set, systemMilliseconds() returns its reading
// instead of the system's, and everything timed in real time (lens flare fades, a music
// switch's load time) follows the frames. Set before each frame.
void setFrameClockMilliseconds(uint32_t milliseconds);
// Back to the system's time.
void clearFrameClock();
// The frame clock's reading, or -1 when none is set.
int64_t frameClockMilliseconds();
