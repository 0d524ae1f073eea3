// The figures of a benchmark run: what the loop records per frame, the summary made of
// it, and the summary as aligned text or as one JSON object.
//
// The loop's part is kept small with a BenchRecorder:
//   recorder.begin(expectedFrames, &profilingDevice, allocationCount);   // after loading
//   each frame: recorder.frameStarted(); ...play, finish, present...; recorder.frameEnded();
//   recorder.end(run);                  // frames, samples, CPU time, allocations
#pragma once

#include "app/profiling_device.h"
#include "window/frame_profile.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct BenchFrame {
    int64_t wallNs = 0;        // the whole frame
    int64_t waitNs = 0;        // of which waiting on the device (present and finish)
    int64_t submissionNs = -1; // and inside the other device calls; -1 when not timed
    int64_t processCpuNs = 0;  // the whole process's CPU time over the frame
};

struct BenchRun {
    std::vector<BenchFrame> frames; // reserved before the loop: recording allocates nothing
    double loadSeconds = 0;
    ZoneSamples samples;                // CPU samples per zone over the frames
    int64_t mainThreadCpuNs = 0;        // CLOCK_THREAD_CPUTIME_ID over the frames
    int64_t processCpuNs = 0;           // CLOCK_PROCESS_CPUTIME_ID over the frames, with the
                                        // driver's threads
    uint64_t allocationsAfterLoad = 0;  // allocations during the frames
    uint64_t allocationsFirstFrame = 0; // of which in the first (a driver compiles its shaders)
    bool allocationsKnown = false;
    uint64_t ownAllocationsAfterLoad = 0; // of all, those outside device calls
    bool ownAllocationsKnown = false;
    int width = 0, height = 0, fps = 0;
    int32_t fromTick = 0, toTick = 0;
    std::string renderer;
    std::string device; // which device draws and why
};

struct BenchSummary {
    int frames = 0;
    double seconds = 0; // the frames' wall time in all
    double meanFps = 0; // frames / seconds
    double meanFrameMs = 0;
    double medianFrameMs = 0; // the middle frame time (mean of the two middle ones)
    double p95FrameMs = 0;    // nearest rank
    double p99FrameMs = 0;

    // Mean per frame. Own work is the frame's wall time minus its waiting on the device.
    // When every frame's submission is timed, that is the submission and the rest is split
    // among script, transform & lighting and clipping in proportion to their CPU samples;
    // otherwise all four zones share the own work by their samples.
    double ownWorkMs = 0;
    bool submissionTimed = false;
    bool splitKnown = false; // false without any sample in the zones split by samples
    double scriptMs = 0;
    double transformLightingMs = 0;
    double clippingMs = 0;
    double submissionMs = 0;
    double deviceWaitMs = 0;
    double mainThreadCpuMs = 0;
    double processCpuMs = 0;
    ZoneSamples samples;

    bool allocationsKnown = false;
    uint64_t allocations = 0; // over all the frames
    uint64_t allocationsFirstFrame = 0;
    double allocationsPerFrame = 0; // over the frames after the first; 0 for one frame
    bool ownAllocationsKnown = false;
    uint64_t ownAllocations = 0;       // over all the frames, outside device calls
    double ownAllocationsPerFrame = 0; // over all the frames

    double loadSeconds = 0;
    int width = 0, height = 0, fps = 0;
    int32_t fromTick = 0, toTick = 0;
    std::string renderer;
    std::string device; // which device draws and why
};

BenchSummary summarizeBench(const BenchRun& run);
// A few aligned lines, the last one saying how the split is measured.
std::string formatBenchText(const BenchSummary& summary);
// One JSON object on one line with the keys listed in bench_report.cpp; numbers as
// numbers, null for what is not known.
std::string formatBenchJson(const BenchSummary& summary);

// CPU time of the calling thread and of the whole process, in nanoseconds.
int64_t threadCpuNanoseconds();
int64_t processCpuNanoseconds();

// Records the frames of a run and what the process did over them.
class BenchRecorder {
public:
    // Reserves room for `expectedFrames` (more still work, but then allocate) and notes
    // the CPU clocks, the zone samples and, when `allocations` is given, its count. The
    // frames' wait and submission times come from `device`; without one they are 0 and
    // not timed. `ownAllocations` counts the allocations outside device calls.
    void begin(size_t expectedFrames, const ProfilingDevice* device,
               std::function<uint64_t()> allocations = {},
               std::function<uint64_t()> ownAllocations = {});
    void frameStarted();
    void frameEnded();
    // Moves the frames into `run` with the differences since begin(); the run's other
    // fields (size, ticks, renderer, load time) are the caller's.
    void end(BenchRun& run);

private:
    using Clock = std::chrono::steady_clock;
    std::vector<BenchFrame> frames_;
    const ProfilingDevice* device_ = nullptr;
    Clock::time_point frameStart_{};
    int64_t processCpuAtFrameStart_ = 0;
    int64_t waitAtStart_ = 0;
    int64_t submissionAtStart_ = 0;
    std::function<uint64_t()> allocations_, ownAllocations_;
    uint64_t allocationsAtBegin_ = 0;
    uint64_t ownAllocationsAtBegin_ = 0;
    uint64_t allocationsAfterFirst_ = 0;
    int64_t threadCpuAtBegin_ = 0;
    int64_t processCpuAtBegin_ = 0;
    ZoneSamples samplesAtBegin_;
};
