// Each frame of a benchmark run as one line of a text file, for plotting the frame time
// over the show's ticks:
//   # tick frame_ms device_wait_ms process_cpu_ms
//   1000.000 6.412 3.207 11.840
// The process's CPU time (every thread: device workers, a driver's threads) says what a
// frame cost even when other programs share the processors and stretch its wall time.
// Frame k of a run played at tick from + k × 20/fps, as on the capture's fixed clock.
#pragma once

#include "app/bench_report.h"

#include <string>

// The lines for `run`: a header, then one line per frame in the order they were drawn.
std::string formatFrameTimes(const BenchRun& run);

// Writes formatFrameTimes(run) to `path`; false with `error` naming the file when it
// cannot be written.
bool writeFrameTimes(const std::string& path, const BenchRun& run, std::string& error);
