/*
 * Tests progressLine's text for count, percentage, rate and time left. Also tests ProgressReporter
 * both as a terminal that rewrites one line in place and as a log that prints plain lines at an
 * interval, using temporary files as the stream.
 */
#include "app/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// 1200 frames in 30 s give 40.0 frames/s, and the 20400 left take 510 s, shown as 8:30. 10 of
// 100000 in 1 s give 10 frames/s and 9999 s left, or 2:46:39. Percentages are cut down, so 5.55%
// shows as 5%. No time left appears at zero elapsed or at the end, and a total of 0 drops both
// percentage and time left.
TEST(Progress, LineGivesCountRateAndTimeLeft) {
    struct Case {
        int64_t done, total;
        double elapsed;
        const char* line;
    } cases[] = {
        {1200, 21600, 30.0, "capture: 1200/21600 frames (5%), 40.0 frames/s, 8:30 left"},
        {0, 21600, 0.0, "capture: 0/21600 frames (0%), 0.0 frames/s"},
        {21600, 21600, 540.0, "capture: 21600/21600 frames (100%), 40.0 frames/s"},
        {10, 100000, 1.0, "capture: 10/100000 frames (0%), 10.0 frames/s, 2:46:39 left"},
        {300, 0, 10.0, "capture: 300 frames, 30.0 frames/s"},
    };
    for (const auto& c : cases) {
        char line[200];
        EXPECT_STREQ(progressLine(line, sizeof line, "capture", c.done, c.total, c.elapsed),
                     c.line);
    }
    // A 12-byte buffer holds 11 characters plus the terminator, so the line is cut after "capture:
    // 1/".
    char small[12];
    EXPECT_STREQ(progressLine(small, sizeof small, "capture", 1, 10, 1.0), "capture: 1/");
}

std::string readAll(std::FILE* file) {
    // The reporter left the file position at the end, so it must go back before reading.
    std::rewind(file);
    std::string text;
    for (int ch; (ch = std::fgetc(file)) != EOF;) text += char(ch);
    return text;
}

// On a terminal the line is rewritten in place at most four times a second and ends with a
// line feed; in a log, plain lines come at the given interval.
TEST(Progress, ReporterRewritesInPlaceOrPrintsPlainLines) {
    std::FILE* terminal = std::tmpfile();
    ProgressReporter inPlace(terminal, true);
    inPlace.begin("bench", 16, 0.0);
    for (int i = 1; i <= 16; ++i) inPlace.update(i, i * 0.0625); // one second in all
    inPlace.end(16, 1.0);
    const std::string shown = readAll(terminal);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\r'), 5); // 0.25, 0.5, 0.75, 1.0 + end
    // The end line rewrites in place, clears the rest of the terminal line with the ANSI erase
    // sequence and only then moves on with a line feed.
    EXPECT_NE(shown.find("\rbench: 16/16 frames (100%), 16.0 frames/s\x1b[K\n"), std::string::npos);
    std::fclose(terminal);

    std::FILE* log = std::tmpfile();
    ProgressReporter plain(log, false, 10.0);
    plain.begin("capture", 100, 0.0);
    for (int i = 1; i <= 100; ++i) plain.update(i, i * 0.25); // 25 seconds in all
    plain.end(100, 25.0);
    // At 4 frames/s, the 10 s interval falls at 40 and 80 frames. At 40 frames, 60 are left, which
    // take 15 s. The end line follows without a time left.
    EXPECT_EQ(readAll(log), "capture: 40/100 frames (40%), 4.0 frames/s, 0:15 left\n"
                            "capture: 80/100 frames (80%), 4.0 frames/s, 0:05 left\n"
                            "capture: 100/100 frames (100%), 4.0 frames/s\n");
    std::fclose(log);

    std::FILE* quiet = std::tmpfile();
    ProgressReporter shortRun(quiet, false, 10.0);
    shortRun.begin("capture", 10, 0.0);
    shortRun.update(10, 2.0);
    shortRun.end(10, 2.0);
    // A run that ends within its first interval writes nothing, not even the end line.
    EXPECT_EQ(readAll(quiet), "");
    std::fclose(quiet);
}

} // namespace
