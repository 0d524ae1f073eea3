/*
 * Formats a one-line progress message into a caller's buffer and prints it, either rewriting one
 * terminal line or writing plain lines at intervals. begin() sets the label, total and start time;
 * update() prints once the interval has passed; end() prints the final state.
 */
#include "app/progress.h"

#include <cmath>

const char* progressLine(char* line, size_t size, const char* label, int64_t done, int64_t total,
                         double elapsedSeconds) {
    const double rate = elapsedSeconds > 0 ? double(done) / elapsedSeconds : 0.0;
    if (total <= 0) {
        std::snprintf(line, size, "%s: %lld frames, %.1f frames/s", label, (long long)done, rate);
        return line;
    }
    // Integer division truncates, so 1200 of 21600 gives 5%, not 5.6%.
    const int percent = int(done * 100 / total);
    const int used = std::snprintf(line, size, "%s: %lld/%lld frames (%d%%), %.1f frames/s", label,
                                   (long long)done, (long long)total, percent, rate);
    // No time left is given once done reaches the total, without a rate, or when the first part
    // already filled the buffer and appending would start past its end.
    if (rate <= 0 || done >= total || used < 0 || size_t(used) >= size) return line;
    // The time left as "7:56" or "1:02:03".
    const long long left = std::llround(double(total - done) / rate);
    if (left >= 3600)
        std::snprintf(line + used, size - size_t(used), ", %lld:%02lld:%02lld left", left / 3600,
                      left / 60 % 60, left % 60);
    else
        std::snprintf(line + used, size - size_t(used), ", %lld:%02lld left", left / 60, left % 60);
    return line;
}

void ProgressReporter::begin(const std::string& label, int64_t total, double nowSeconds) {
    label_ = label;
    total_ = total;
    startSeconds_ = lastPrintSeconds_ = nowSeconds;
    printed_ = false;
}

void ProgressReporter::update(int64_t done, double nowSeconds) {
    // In place, at most four lines a second.
    const double interval = inPlace_ ? 0.25 : plainInterval_;
    if (nowSeconds - lastPrintSeconds_ < interval) return;
    print(done, nowSeconds);
}

void ProgressReporter::end(int64_t done, double nowSeconds) {
    if (!inPlace_ && !printed_) return;
    print(done, nowSeconds);
    if (inPlace_) std::fputc('\n', out_);
    std::fflush(out_);
}

void ProgressReporter::print(int64_t done, double nowSeconds) {
    char line[200];
    progressLine(line, sizeof line, label_.c_str(), done, total_, nowSeconds - startSeconds_);
    if (inPlace_)
        std::fprintf(out_, "\r%s\x1b[K", line); // erase what a longer line left
    else
        std::fprintf(out_, "%s\n", line);
    std::fflush(out_);
    lastPrintSeconds_ = nowSeconds;
    printed_ = true;
}
