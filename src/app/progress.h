// Progress of long work (a capture, a benchmark) on standard error: on a terminal one line
// that updates in place, otherwise a plain line now and then, so logs stay readable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// "capture: 1200/21600 frames (5%), 41.3 frames/s, 7:56 left". Without a total (0 or
// less) only the count and the rate are given; without a measurable rate, no time left.
// Written into `line` (cut to its size) and returned; nothing is allocated, so a
// benchmark's progress does not count as its allocations.
const char* progressLine(char* line, size_t size, const char* label, int64_t done, int64_t total,
                         double elapsedSeconds);

class ProgressReporter {
public:
    // `inPlace`: rewrite one line with a carriage return (a terminal); otherwise print
    // plain lines at most every `plainInterval` seconds.
    ProgressReporter(std::FILE* out, bool inPlace, double plainInterval = 10.0)
        : out_(out), inPlace_(inPlace), plainInterval_(plainInterval) {}
    // Whether standard error is a terminal.
    static bool standardErrorIsTerminal();

    void begin(const std::string& label, int64_t total, double nowSeconds);
    // Called after every unit of work; prints only when the last line is old enough.
    void update(int64_t done, double nowSeconds);
    // The last state, and a line end after an in-place line. Nothing after a run that
    // printed nothing in place and ended before its first plain line was due.
    void end(int64_t done, double nowSeconds);

private:
    void print(int64_t done, double nowSeconds);

    std::FILE* out_;
    bool inPlace_;
    double plainInterval_;
    std::string label_;
    int64_t total_ = 0;
    double startSeconds_ = 0, lastPrintSeconds_ = 0;
    bool printed_ = false;
};
