/*
 * Maps keys to author actions, clamps where a seek lands, formats the status line, wraps text to a
 * pixel width and measures the frame rate. The free functions keep no state. FrameRateMeter keeps
 * its window start, its count and the last rate between calls to frame, and restart puts back the
 * state it has before its first frame.
 */
#include "app/author_mode.h"

#include <cmath>
#include <cstdio>

AuthorAction authorAction(WindowEvent event) {
    // Seek distances are counted in ticks, 20 to a second, so Left moves -100 ticks and Page Down
    // +600.
    constexpr int32_t kSecond = 20; // ticks
    switch (event) {
    case WindowEvent::Space: return {AuthorAction::Pause};
    case WindowEvent::Left: return {AuthorAction::Seek, -5 * kSecond};
    case WindowEvent::Right: return {AuthorAction::Seek, 5 * kSecond};
    case WindowEvent::ShiftLeft: return {AuthorAction::Seek, -kSecond};
    case WindowEvent::ShiftRight: return {AuthorAction::Seek, kSecond};
    case WindowEvent::PageUp: return {AuthorAction::Seek, -30 * kSecond};
    case WindowEvent::PageDown: return {AuthorAction::Seek, 30 * kSecond};
    case WindowEvent::Home: return {AuthorAction::SeekToStart};
    case WindowEvent::KeyR: return {AuthorAction::Reload};
    case WindowEvent::KeyT: return {AuthorAction::ToggleStatus};
    default: return {};
    }
}

int32_t seekTarget(double now, int32_t ticks, int32_t exitTick) {
    // The fractional part of the clock is dropped first, so a seek always lands on a whole tick:
    // now 123.7 and ticks 100 give 223.
    double target = std::floor(now) + ticks;
    // With exit tick 500, a seek to 520 lands on 499, the last tick that still plays.
    if (exitTick >= 0 && target > exitTick - 1.0) target = exitTick - 1.0;
    if (!(target > 0)) target = 0; // also a NaN clock
    // Targets at or above INT32_MAX are clamped there instead of overflowing the cast.
    return target >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(target);
}

std::string statusLine(double tick, double framesPerSecond) {
    // Two ticks make a tenth of a second: tick 1234 gives 617 tenths, then 617/600 = 1 minute,
    // 617/10 % 60 = 1 second and 617 % 10 = 7, so "1:01.7". A negative tick shows as 0:00.0 here,
    // but the first field still prints the negative tick.
    const int64_t tenths =
        static_cast<int64_t>(std::floor(tick < 0 ? 0 : tick / 2)); // 1 tick = 0.05 s
    char text[96];
    std::snprintf(text, sizeof text, "tick %lld  %lld:%02lld.%lld  %.0f fps",
                  static_cast<long long>(std::floor(tick)), static_cast<long long>(tenths / 600),
                  static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10),
                  framesPerSecond);
    return text;
}

void FrameRateMeter::frame(double seconds) {
    // Frames are counted as the intervals after the one that opens the window.
    if (windowStart_ < 0) {
        windowStart_ = seconds;
        return;
    }
    ++frames_;
    const double span = seconds - windowStart_;
    // Under a second since the window opened keeps the last rate: a window opened at 10.0 s with
    // 60 frames, the last at 11.0 s, gives 60 frames per second.
    if (span < 1.0) return;
    rate_ = frames_ / span;
    frames_ = 0;
    windowStart_ = seconds;
}

std::string wrapToWidth(const std::string& text, float width,
                        const std::function<float(unsigned char)>& charWidth) {
    std::string out;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        // The longest run from lineStart that fits, one character at least.
        float used = 0;
        size_t end = lineStart;
        while (end < text.size()) {
            const float w = charWidth(static_cast<unsigned char>(text[end]));
            // The first character of a line is always taken, even when it alone is wider than
            // `width`, so the outer loop always moves forward.
            if (end > lineStart && used + w > width) break;
            used += w;
            ++end;
        }
        // The rest of the text fits, so it is added without a trailing line break.
        if (end == text.size()) {
            out += text.substr(lineStart);
            break;
        }
        // Back to the last blank in the run; the blank itself is dropped.
        size_t cut = end;
        // The search starts at `end`, the first character that did not fit, so a blank right there
        // is a valid cut too. A blank at lineStart is not used, as it would give an empty line.
        const size_t blank = text.rfind(' ', end);
        if (blank != std::string::npos && blank > lineStart) cut = blank;
        out += text.substr(lineStart, cut - lineStart) + "\n";
        // When the cut is at a blank it is skipped; when the cut falls inside a word, the next
        // line starts at the first character that did not fit.
        lineStart = text[cut] == ' ' ? cut + 1 : cut;
    }
    return out;
}
