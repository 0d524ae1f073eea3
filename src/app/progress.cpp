#include "app/progress.h"

#include <cmath>
#include <unistd.h>

namespace {

// "7:56" or "1:02:03".
std::string clockText(double seconds) {
    const int64_t s = int64_t(std::llround(seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", (long long)(s / 3600),
                      (long long)(s / 60 % 60), (long long)(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", (long long)(s / 60), (long long)(s % 60));
    return text;
}

} // namespace

std::string progressLine(const std::string& label, int64_t done, int64_t total,
                         double elapsedSeconds) {
    char text[160];
    const double rate = elapsedSeconds > 0 ? double(done) / elapsedSeconds : 0.0;
    if (total <= 0) {
        std::snprintf(text, sizeof text, "%s: %lld frames, %.1f frames/s", label.c_str(),
                      (long long)done, rate);
        return text;
    }
    const int percent = int(done * 100 / total);
    std::string line;
    std::snprintf(text, sizeof text, "%s: %lld/%lld frames (%d%%), %.1f frames/s", label.c_str(),
                  (long long)done, (long long)total, percent, rate);
    line = text;
    if (rate > 0 && done < total) line += ", " + clockText(double(total - done) / rate) + " left";
    return line;
}

bool ProgressReporter::standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void ProgressReporter::begin(const std::string& label, int64_t total, double nowSeconds) {
    label_ = label;
    total_ = total;
    startSeconds_ = lastPrintSeconds_ = nowSeconds;
    printed_ = false;
}

void ProgressReporter::update(int64_t done, double nowSeconds) {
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
    const std::string line = progressLine(label_, done, total_, nowSeconds - startSeconds_);
    if (inPlace_)
        std::fprintf(out_, "\r%s\x1b[K", line.c_str()); // erase what a longer line left
    else
        std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
    lastPrintSeconds_ = nowSeconds;
    printed_ = true;
}
