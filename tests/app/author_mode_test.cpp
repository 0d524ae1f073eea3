#include "app/author_mode.h"

#include <gtest/gtest.h>

namespace {

TEST(AuthorMode, KeysSeekByTheirStepsAndTheRestDoTheirOneThing) {
    struct Case {
        WindowEvent key;
        AuthorAction::Kind kind;
        int32_t ticks;
    } cases[] = {
        {WindowEvent::Left, AuthorAction::Seek, -100},
        {WindowEvent::Right, AuthorAction::Seek, 100},
        {WindowEvent::ShiftLeft, AuthorAction::Seek, -20},
        {WindowEvent::ShiftRight, AuthorAction::Seek, 20},
        {WindowEvent::PageUp, AuthorAction::Seek, -600},
        {WindowEvent::PageDown, AuthorAction::Seek, 600},
        {WindowEvent::Home, AuthorAction::SeekToStart, 0},
        {WindowEvent::Space, AuthorAction::Pause, 0},
        {WindowEvent::KeyR, AuthorAction::Reload, 0},
        {WindowEvent::KeyT, AuthorAction::ToggleStatus, 0},
        {WindowEvent::Other, AuthorAction::None, 0},
        {WindowEvent::None, AuthorAction::None, 0},
    };
    for (const Case& c : cases) {
        const AuthorAction action = authorAction(c.key);
        EXPECT_EQ(action.kind, c.kind) << int(c.key);
        EXPECT_EQ(action.ticks, c.ticks) << int(c.key);
    }
}

TEST(AuthorMode, ASeekLandsOnAWholeTickBetweenTheStartAndTheExit) {
    struct Case {
        double now;
        int32_t ticks, exitTick, expected;
    } cases[] = {
        {1234.9, 100, -1, 1334}, // whole ticks, as a late start
        {50.5, -100, -1, 0},     // not before the start
        {7150, 600, 7200, 7199}, // short of the exit, which would end the run
        {7199.5, 20, 7200, 7199},
        {300, -20, 0, 0}, // an exit at 0 leaves nowhere to go but the start
        {2147483600.0, 600, -1, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seekTarget(c.now, c.ticks, c.exitTick), c.expected) << c.now << " " << c.ticks;
}

TEST(AuthorMode, TheStatusLineGivesTickTimeAndFrameRate) {
    EXPECT_EQ(statusLine(0, 0), "tick 0  0:00.0  0 fps");
    EXPECT_EQ(statusLine(1234.6, 59.6), "tick 1234  1:01.7  60 fps");
    EXPECT_EQ(statusLine(7199.99, 12), "tick 7199  5:59.9  12 fps");
}

// Every character 10 pixels wide except 'W' (20) and line ends (none).
TEST(AuthorMode, MessagesWrapAtBlanksToTheWidthGivenElseInsideAWord) {
    const auto width = [](unsigned char c) { return c == 'W' ? 20.0f : c == '\n' ? 0.0f : 10.0f; };
    const struct {
        const char* text;
        float pixels;
        const char* lines;
    } cases[] = {
        {"short", 100, "short"},
        {"one two three", 70, "one two\nthree"},
        {"one two three", 60, "one\ntwo\nthree"},
        {"WWW www", 60, "WWW\nwww"},     // wide characters count for more
        {"abcdefgh ij", 50, "abcde\nfgh\nij"}, // a word wider than the line is cut
        {"abc", 5, "a\nb\nc"},           // one character a line at least
        {"", 50, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapToWidth(c.text, c.pixels, width), c.lines) << c.text << " in " << c.pixels;
}

TEST(AuthorMode, TheFrameRateCountsFramesOverAboutASecond) {
    FrameRateMeter meter;
    for (int i = 0; i <= 30; ++i) meter.frame(10.0 + i * 0.04); // 25 per second for 1.2 s
    EXPECT_NEAR(meter.framesPerSecond(), 25.0, 0.5);
}

} // namespace
