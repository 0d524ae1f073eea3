/*
 * Checks DemoClock, which turns millisecond timer readings and capture frame rates into ticks at
 * twenty a second, and the names given to captured frames. A clock is built at a start tick, given
 * a first reading by start, then moved on by advance or advanceFrame.
 */
#include "app/capture.h"
#include "app/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(DemoClock, FramesPlayBeforeTheirOwnTimeIsAdded) {
    DemoClock clock(300);
    clock.start(1000);
    EXPECT_EQ(clock.frameTime(), 300.0); // the first frame plays at the start tick
    clock.advance(1100);                 // a frame of 100 ms is 2 ticks
    EXPECT_DOUBLE_EQ(clock.frameTime(), 302.0);
    clock.advance(1100);
    EXPECT_DOUBLE_EQ(clock.frameTime(), 302.0);
    clock.advance(1125);
    EXPECT_DOUBLE_EQ(clock.frameTime(), 302.5);
}

TEST(DemoClock, TimerWrapDoesNoHarm) {
    DemoClock clock;
    clock.start(0xFFFFFFF6u); // 10 ms before the wrap
    // The unsigned difference comes out as 50 ms, which is one tick, and the raw reading 40 is
    // what the clock keeps.
    clock.advance(40);        // 50 ms later
    EXPECT_DOUBLE_EQ(clock.demoClock, 1.0);
    EXPECT_EQ(clock.lastTimerMs, 40u);
}

TEST(DemoClock, CaptureFramesAdvanceByTwentyOverFps) {
    struct Case {
        int fps, frames;
        double expected;
    } cases[] = {
        {20, 1, 1.0}, {20, 40, 40.0}, {60, 3, 1.0}, {60, 3000, 1000.0}, {30, 7, 140.0 / 30}};
    for (const auto& c : cases) {
        DemoClock clock(10);
        // Each frame adds 20/fps ticks, so seven frames at 30 fps make 140/30.
        for (int i = 0; i < c.frames; ++i) clock.advanceFrame(c.fps);
        EXPECT_DOUBLE_EQ(clock.frameTime(), 10 + c.expected) << c.fps << " fps, " << c.frames;
    }
}

TEST(Capture, FileNamesCarryFrameAndTick) {
    EXPECT_EQ(captureFileName(12, 12.0), "frame_000012_tick_00012.00.png");
    EXPECT_EQ(captureFileName(0, 300.5), "frame_000000_tick_00300.50.png");
    EXPECT_EQ(captureFileName(123456, 4.0 / 3), "frame_123456_tick_00001.33.png");
}

} // namespace
