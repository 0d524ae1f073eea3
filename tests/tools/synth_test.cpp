/*
 * Tests the synth functions: the echo's timing on each side, repeatable rendering of every voice
 * and effect within the buffer, and the MIDI note-to-frequency mapping.
 */
#include "synth.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gen;

namespace {

// Returns the size when every sample is zero.
size_t firstNonZero(const std::vector<float>& v) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f) return i;
    return v.size();
}

TEST(Synth, EchoEntersLeftAndCrossesToTheRightOneDelayLater) {
    const size_t delay = 100;
    std::vector<float> send(1000, 0.0f);
    send[10] = 1.0f;
    Stereo out(1000);
    applyEcho(send, out, delay, 0.5, 1.0);
    // An impulse at 10 with delay 100 appears at 110 on the left and at 210 on the right.
    EXPECT_EQ(firstNonZero(out.left), 10 + delay);
    EXPECT_EQ(firstNonZero(out.right), 10 + 2 * delay);
}

TEST(Synth, VoicesRenderTheSameSamplesEveryTimeAndStayInTheirBuffer) {
    auto render = [] {
        const size_t frames = kSampleRate; // one second; every voice starts late enough to be cut
        Stereo dry(frames);
        std::vector<float> echo(frames, 0.0f), room(frames, 0.0f);
        Bus bus{&dry, &echo, &room};
        // Voices that start 1000 frames before the end run past it and must be cut at the buffer's
        // edge.
        const size_t late = frames - 1000;
        addKick(dry, 0, 0.8);
        addSnare(dry, late, 0.5, bus, 0.3);
        addHat(dry, 100, 0.1, true, -0.5);
        addCrash(bus, late, 0.2);
        addBass(dry, 200, 10000, 33, 0.3, 0.5);
        addPadTone(bus, late, 20000, 57, 0.05, 1200, {0.1, 0.4});
        addBell(bus, 300, 81, 0.1, 0.5, {0.3, 0.3});
        addLead(bus, late, 5000, 76, 0.1, 2500, {0.3, 0.3});
        addRiser(bus, frames / 2, frames, 0.3);
        // Starts after the buffer ends, so it must write nothing.
        addKick(dry, frames + 5, 0.8); // past the end: dropped
        applyEcho(echo, dry, 16538, 0.38, 0.55);
        applyRoom(room, dry, 0.9);
        return dry;
    };
    Stereo a = render(), b = render();
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    for (const std::vector<float>* channel : {&a.left, &a.right})
        for (float v : *channel) {
            ASSERT_TRUE(std::isfinite(v));
            // Every sample must be finite and below 4 in magnitude.
            ASSERT_LT(std::abs(v), 4.0f);
        }
    EXPECT_NE(a.left[50], 0.0f); // the kick sounds from the start
}

TEST(Synth, NotesFollowEqualTemperament) {
    EXPECT_DOUBLE_EQ(midiFrequency(69), 440.0);
    // 57 is twelve semitones below 69, one octave, so the frequency halves to 220.
    EXPECT_NEAR(midiFrequency(57), 220.0, 1e-9);
    // 72 is three semitones above 69: 440 × 2^(3/12) ≈ 523.2511.
    EXPECT_NEAR(midiFrequency(72), 523.2511306, 1e-6);
}

} // namespace
