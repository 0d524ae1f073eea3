// An author's controls: what each key does to the show, where a seek lands, and the
// status line.
#pragma once

#include "window/window.h"

#include <cstdint>
#include <functional>
#include <string>

struct AuthorAction {
    enum Kind { None, Pause, Seek, SeekToStart, Reload, ToggleStatus };
    Kind kind = None;
    int32_t ticks = 0; // Seek: ticks to move, negative backwards
};

// Space pauses, Left and Right seek 5 s (1 s with Shift), Page Up and Page Down 30 s,
// Home goes to the start, R reloads, T shows or hides the status line.
AuthorAction authorAction(WindowEvent event);

// The whole tick a seek by `ticks` from `now` lands on: not before 0 and, when the script
// has an exit tick (not -1), before it, so that a seek never ends the show.
int32_t seekTarget(double now, int32_t ticks, int32_t exitTick);

// "tick 1234  1:01.7  58 fps": the tick, the show time as m:ss.t and frames per second.
std::string statusLine(double tick, double framesPerSecond);

// `text` broken into lines (at blanks where it can, else inside a word) so that none is
// wider than `width` pixels, `charWidth` giving each character's width; every line holds
// one character at least.
std::string wrapToWidth(const std::string& text, float width,
                        const std::function<float(unsigned char)>& charWidth);

// Frames per second over the last second or so of frames.
class FrameRateMeter {
public:
    // A frame was presented at `seconds` on a steady clock.
    void frame(double seconds);
    // Counts afresh from the next frame, keeping the rate shown until then (after a pause).
    void restart() {
        windowStart_ = -1;
        frames_ = 0;
    }
    double framesPerSecond() const { return rate_; }

private:
    double windowStart_ = -1;
    int frames_ = 0;
    double rate_ = 0;
};
