/*
 * Turns a benchmark run's per-frame timings into the lines of a plot file and writes that text in
 * one go.
 */
#include "app/frame_times.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string formatFrameTimes(const BenchRun& run) {
    std::string text = "# tick frame_ms device_wait_ms process_cpu_ms\n";
    text.reserve(text.size() + run.frames.size() * 36);
    // A rate of zero or less is treated as 1, so the tick step never divides by zero.
    const int fps = run.fps > 0 ? run.fps : 1;
    char line[96];
    for (size_t k = 0; k < run.frames.size(); ++k) {
        const BenchFrame& frame = run.frames[k];
        // At 50 fps each frame advances 20/50 = 0.4 ticks, so frame 3 of a run from tick 1000
        // lands at 1001.2.
        const double tick = run.fromTick + double(k) * 20.0 / fps;
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f %.3f\n", tick, frame.wallNs / 1e6,
                      frame.waitNs / 1e6, frame.processCpuNs / 1e6);
        text += line;
    }
    return text;
}

bool writeFrameTimes(const std::string& path, const BenchRun& run, std::string& error) {
    const std::string text = formatFrameTimes(run);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": cannot write the frame times: " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The close is checked too, since buffered bytes are flushed there and that can fail even
    // after fwrite reported them all.
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    error = path + ": cannot write the frame times: the disk may be full";
    return false;
}
