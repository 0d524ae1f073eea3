/*
 * Turns a benchmark's recorded frames into a summary and prints it as text or as compact JSON.
 * BenchRecorder takes baselines in begin, brackets each frame with frameStarted and frameEnded,
 * and in end hands a BenchRun of counter differences and per-frame times to the caller.
 * summarizeBench then derives the mean, median and percentile frame times, and splits each frame's
 * own work (wall time minus device wait) between the profile zones in proportion to their CPU
 * samples. formatBenchText and formatBenchJson read only the summary.
 */
#include "app/bench_report.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <nlohmann/json.hpp>

namespace {

constexpr double kNsPerMs = 1e6;

// The zones that make up the own work; Submission drops out of the sample split when the device
// timed it directly.
const ProfileZone kOwnWorkZones[] = {ProfileZone::Script, ProfileZone::TransformLighting,
                                     ProfileZone::Clipping, ProfileZone::Submission};

// The samples of the zones whose share of the own work comes from their samples: all
// four, or the three besides a timed submission.
int64_t sampledCount(const BenchSummary& s) {
    int64_t count = 0;
    for (ProfileZone zone : kOwnWorkZones)
        if (!(s.submissionTimed && zone == ProfileZone::Submission)) count += s.samples[zone];
    return count;
}

// The value at `percent` by nearest rank: the smallest value with at least that share of
// the values at or below it. `sorted` is not empty.
int64_t nearestRank(const std::vector<int64_t>& sorted, double percent) {
    const auto n = static_cast<double>(sorted.size());
    // With 10 values, the 99th percentile gives ceil(9.9) = 10, the largest value; with 100 values
    // the 95th gives rank 95, sorted[94]. The clamp keeps a 0 percent request at rank 1.
    auto rank = static_cast<size_t>(std::ceil(percent / 100.0 * n));
    rank = std::clamp<size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}

// `sorted` must not be empty: with an even count the two middle values are averaged, so 4, 6, 8,
// 10 give 7.
double median(const std::vector<int64_t>& sorted) {
    const size_t n = sorted.size();
    if (n % 2 == 1) return static_cast<double>(sorted[n / 2]);
    return (static_cast<double>(sorted[n / 2 - 1]) + static_cast<double>(sorted[n / 2])) / 2.0;
}

void frameTimes(const BenchRun& run, BenchSummary& s) {
    std::vector<int64_t> wall;
    wall.reserve(run.frames.size());
    int64_t wallSum = 0, ownSum = 0, waitSum = 0, submissionSum = 0;
    // Stays true only if every frame had a device timing its submissions; frameEnded records -1
    // for a frame without one.
    s.submissionTimed = true;
    for (const BenchFrame& frame : run.frames) {
        wall.push_back(frame.wallNs);
        wallSum += frame.wallNs;
        waitSum += frame.waitNs;
        // A device wait longer than the measured frame would give negative own work, so it counts
        // as 0.
        const int64_t own = std::max<int64_t>(0, frame.wallNs - frame.waitNs);
        ownSum += own;
        if (frame.submissionNs < 0) s.submissionTimed = false;
        // Submission time is kept within the frame's own work, and a -1 counts as 0 in the sum.
        submissionSum += std::clamp<int64_t>(frame.submissionNs, 0, own);
    }
    std::sort(wall.begin(), wall.end());
    const double frames = static_cast<double>(s.frames);
    s.seconds = static_cast<double>(wallSum) / 1e9;
    // The division by s.frames below is only reached with frames > 0, as summarizeBench returns
    // before calling this on an empty run.
    s.meanFps = wallSum > 0 ? frames / s.seconds : 0.0;
    s.meanFrameMs = static_cast<double>(wallSum) / kNsPerMs / frames;
    s.medianFrameMs = median(wall) / kNsPerMs;
    s.p95FrameMs = static_cast<double>(nearestRank(wall, 95)) / kNsPerMs;
    s.p99FrameMs = static_cast<double>(nearestRank(wall, 99)) / kNsPerMs;
    s.ownWorkMs = static_cast<double>(ownSum) / kNsPerMs / frames;
    if (s.submissionTimed) s.submissionMs = static_cast<double>(submissionSum) / kNsPerMs / frames;
    s.deviceWaitMs = static_cast<double>(waitSum) / kNsPerMs / frames;
    s.mainThreadCpuMs = static_cast<double>(run.mainThreadCpuNs) / kNsPerMs / frames;
    s.processCpuMs = static_cast<double>(run.processCpuNs) / kNsPerMs / frames;
}

// Needs frameTimes to have run, as it splits s.ownWorkMs. With 4 ms own work, 1 ms timed
// submission and samples script 30, transform and lighting 60, clipping 10, the remaining 3 ms
// become 0.9, 1.8 and 0.3 ms.
void splitOwnWork(BenchSummary& s) {
    const int64_t sampled = sampledCount(s);
    s.splitKnown = sampled > 0;
    if (!s.splitKnown) return;
    const double rest = s.ownWorkMs - (s.submissionTimed ? s.submissionMs : 0.0);
    auto share = [&](ProfileZone zone) {
        return rest * static_cast<double>(s.samples[zone]) / static_cast<double>(sampled);
    };
    s.scriptMs = share(ProfileZone::Script);
    s.transformLightingMs = share(ProfileZone::TransformLighting);
    s.clippingMs = share(ProfileZone::Clipping);
    if (!s.submissionTimed) s.submissionMs = share(ProfileZone::Submission);
}

__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
    va_list values, again;
    va_start(values, pattern);
    va_copy(again, values);
    // The first pass only measures; `values` is used up by it, so the second pass formats from the
    // copy `again`.
    const int length = std::vsnprintf(nullptr, 0, pattern, values);
    va_end(values);
    // A formatting error returns -1 and gives an empty string. The write of size() + 1 bytes puts
    // the terminator at text[size()], which the string already has.
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    va_end(again);
    return text;
}

using Json = nlohmann::ordered_json;

// A figure to six significant digits, as the text form shows them, a whole one as an
// integer; null for what no JSON number can hold.
Json jsonNumber(double value) {
    if (!std::isfinite(value)) return nullptr;
    // Printing with %.6g and reading back rounds to six significant digits: 16.666666 becomes
    // 16.6667 and 1234567 becomes 1234570.
    const double rounded = std::strtod(format("%.6g", value).c_str(), nullptr);
    // Below 1e15 a whole value goes out as an integer, so 60.0 is written as 60.
    if (std::abs(rounded) < 1e15 && rounded == std::trunc(rounded))
        return static_cast<int64_t>(rounded);
    return rounded;
}

} // namespace

// Run facts and counters are copied even for a run of no frames, whose timing fields stay at their
// defaults.
BenchSummary summarizeBench(const BenchRun& run) {
    BenchSummary s;
    s.frames = static_cast<int>(run.frames.size());
    s.samples = run.samples;
    s.allocationsKnown = run.allocationsKnown;
    s.allocations = run.allocationsKnown ? run.allocationsAfterLoad : 0;
    s.allocationsFirstFrame = run.allocationsKnown ? run.allocationsFirstFrame : 0;
    s.ownAllocationsKnown = run.ownAllocationsKnown;
    s.ownAllocations = run.ownAllocationsKnown ? run.ownAllocationsAfterLoad : 0;
    s.loadSeconds = run.loadSeconds;
    s.width = run.width;
    s.height = run.height;
    s.fps = run.fps;
    s.fromTick = run.fromTick;
    s.toTick = run.toTick;
    s.renderer = run.renderer;
    s.device = run.device;
    if (s.frames == 0) return s;
    frameTimes(run, s);
    splitOwnWork(s);
    // The first frame's allocations are left out of the per-frame figure: 1000 in all, 900 in the
    // first of 11 frames give 10 per frame. With one frame it stays at its default.
    if (s.frames > 1)
        s.allocationsPerFrame =
            static_cast<double>(s.allocations - s.allocationsFirstFrame) / (s.frames - 1);
    // Own allocations are averaged over all frames, the first included.
    s.ownAllocationsPerFrame = static_cast<double>(s.ownAllocations) / s.frames;
    return s;
}

std::string formatBenchText(const BenchSummary& s) {
    std::string out;
    auto line = [&](const char* label, const std::string& text) {
        // Each label is padded to 13 columns so the values line up.
        out += format("%-13s %s\n", label, text.c_str());
    };
    line("run", format("%dx%d, ticks %d to %d, %d frames per second of show", s.width, s.height,
                       int(s.fromTick), int(s.toTick), s.fps));
    if (!s.device.empty()) line("device", s.device);
    if (!s.renderer.empty()) line("renderer", s.renderer);
    line("frames", format("%d in %.2f s, %.1f frames/s", s.frames, s.seconds, s.meanFps));
    line("frame time", format("mean %.2f ms, median %.2f, 95th %.2f, 99th %.2f", s.meanFrameMs,
                              s.medianFrameMs, s.p95FrameMs, s.p99FrameMs));
    std::string own = format("%.3f ms/frame", s.ownWorkMs);
    // The star refers to the footnote added at the end, which is written only when the split is
    // known.
    if (s.splitKnown)
        own += format(": script %.3f, transform & lighting %.3f, clipping %.3f, submission %.3f *",
                      s.scriptMs, s.transformLightingMs, s.clippingMs, s.submissionMs);
    else if (s.submissionTimed)
        own += format(": submission %.3f, the rest not split (no CPU samples)", s.submissionMs);
    else
        own += " (no CPU samples to split it)";
    line("own work", own);
    line("device wait", format("%.3f ms/frame", s.deviceWaitMs));
    line("CPU time", format("main thread %.3f ms/frame, whole process %.3f (driver threads too)",
                            s.mainThreadCpuMs, s.processCpuMs));
    line("allocations", s.allocationsKnown
                            ? format("%.2f per frame after the first, %" PRIu64
                                     " in the first (%" PRIu64 " in all)",
                                     s.allocationsPerFrame, s.allocationsFirstFrame, s.allocations)
                            : std::string("not counted"));
    if (s.ownAllocationsKnown)
        line("", format("of which outside device calls: %.2f per frame (%" PRIu64 " in all)",
                        s.ownAllocationsPerFrame, s.ownAllocations));
    line("load", format("%.3f s", s.loadSeconds));
    if (s.splitKnown && s.submissionTimed)
        out += format("* frame time minus device wait; submission timed per device call, the rest "
                      "split by %" PRId64 " CPU samples of the main thread\n",
                      sampledCount(s));
    else if (s.splitKnown)
        out += format("* frame time minus device wait, split by %" PRId64
                      " CPU samples of the main thread\n",
                      sampledCount(s));
    return out;
}

// Keys: device, renderer, width, height, fps, from_tick, to_tick, frames, seconds, mean_fps,
// frame_ms {mean, median, p95, p99}, own_work_ms {total, script, transform_lighting,
// clipping, submission}, submission_timed, device_wait_ms, cpu_ms {main_thread, process},
// samples {one per zone}, allocations, allocations_first_frame, allocations_per_frame,
// own_allocations, own_allocations_per_frame,
// load_s.
std::string formatBenchJson(const BenchSummary& s) {
    // Zone shares without CPU samples become null rather than 0.
    auto split = [&](double value) { return s.splitKnown ? jsonNumber(value) : Json(nullptr); };
    Json out;
    out["device"] = s.device;
    out["renderer"] = s.renderer;
    out["width"] = s.width;
    out["height"] = s.height;
    out["fps"] = s.fps;
    out["from_tick"] = int(s.fromTick);
    out["to_tick"] = int(s.toTick);
    out["frames"] = s.frames;
    out["seconds"] = jsonNumber(s.seconds);
    out["mean_fps"] = jsonNumber(s.meanFps);
    out["frame_ms"] = {{"mean", jsonNumber(s.meanFrameMs)},
                       {"median", jsonNumber(s.medianFrameMs)},
                       {"p95", jsonNumber(s.p95FrameMs)},
                       {"p99", jsonNumber(s.p99FrameMs)}};
    out["own_work_ms"] = {
        {"total", jsonNumber(s.ownWorkMs)},
        {"script", split(s.scriptMs)},
        {"transform_lighting", split(s.transformLightingMs)},
        {"clipping", split(s.clippingMs)},
        {"submission", s.submissionTimed ? jsonNumber(s.submissionMs) : split(s.submissionMs)}};
    out["submission_timed"] = s.submissionTimed;
    out["device_wait_ms"] = jsonNumber(s.deviceWaitMs);
    out["cpu_ms"] = {{"main_thread", jsonNumber(s.mainThreadCpuMs)},
                     {"process", jsonNumber(s.processCpuMs)}};
    // One key per zone, named by profileZoneName, in zone order.
    Json& samples = out["samples"] = Json::object();
    for (int i = 0; i < kProfileZoneCount; ++i)
        samples[profileZoneName(ProfileZone(i))] = s.samples.counts[i];
    out["allocations"] = s.allocationsKnown ? Json(s.allocations) : Json(nullptr);
    out["allocations_first_frame"] =
        s.allocationsKnown ? Json(s.allocationsFirstFrame) : Json(nullptr);
    out["allocations_per_frame"] =
        s.allocationsKnown ? jsonNumber(s.allocationsPerFrame) : Json(nullptr);
    out["own_allocations"] = s.ownAllocationsKnown ? Json(s.ownAllocations) : Json(nullptr);
    out["own_allocations_per_frame"] =
        s.ownAllocationsKnown ? jsonNumber(s.ownAllocationsPerFrame) : Json(nullptr);
    out["load_s"] = jsonNumber(s.loadSeconds);
    // Names from the graphics driver need not be UTF-8: a bad byte becomes U+FFFD.
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// CPU time of the calling thread, in nanoseconds.
int64_t threadCpuNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t processCpuNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void BenchRecorder::begin(size_t expectedFrames, const ProfilingDevice* device,
                          std::function<uint64_t()> allocations,
                          std::function<uint64_t()> ownAllocations) {
    frames_.clear();
    // A run of more frames than this still records them, allocating as it grows; a
    // command line asking for billions of frames must not ask for their room at once.
    constexpr size_t kMostReserved = size_t(1) << 22;
    // With kMostReserved = 4194304, asking for ten billion frames reserves room for only that
    // many.
    frames_.reserve(std::min(expectedFrames, kMostReserved));
    device_ = device;
    allocations_ = std::move(allocations);
    ownAllocations_ = std::move(ownAllocations);
    // Baselines for everything end reports as a difference: zone samples, thread and process CPU
    // time and both allocation counts.
    samplesAtBegin_ = zoneSamples();
    threadCpuAtBegin_ = threadCpuNanoseconds();
    processCpuAtBegin_ = processCpuNanoseconds();
    allocationsAtBegin_ = allocations_ ? allocations_() : 0;
    // Until the first frame ends, the count after the first frame equals the count at begin.
    allocationsAfterFirst_ = allocationsAtBegin_;
    ownAllocationsAtBegin_ = ownAllocations_ ? ownAllocations_() : 0;
}

// Device counters are read only when a profiling device was given; without one the frame keeps a
// wait of 0 and a submission of -1.
void BenchRecorder::frameStarted() {
    if (device_) {
        waitAtStart_ = device_->waitNanoseconds();
        submissionAtStart_ = device_->submissionNanoseconds();
    }
    frameStart_ = Clock::now();
    processCpuAtFrameStart_ = processCpuNanoseconds();
}

void BenchRecorder::frameEnded() {
    const auto wall =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - frameStart_);
    // The frame's wall time, no wait, submission -1 for untimed, and the process CPU time spent
    // during the frame.
    BenchFrame frame{wall.count(), 0, -1, processCpuNanoseconds() - processCpuAtFrameStart_};
    if (device_) {
        frame.waitNs = device_->waitNanoseconds() - waitAtStart_;
        frame.submissionNs = device_->submissionNanoseconds() - submissionAtStart_;
    }
    frames_.push_back(frame);
    // The allocation count after the first frame, taken once, is what summarizeBench subtracts to
    // get the per-frame figure.
    if (frames_.size() == 1 && allocations_) allocationsAfterFirst_ = allocations_();
}

void BenchRecorder::end(BenchRun& run) {
    run.allocationsKnown = static_cast<bool>(allocations_);
    run.allocationsAfterLoad = run.allocationsFirstFrame = 0;
    if (allocations_) {
        const uint64_t now = allocations_();
        run.allocationsAfterLoad = now - allocationsAtBegin_;
        // With no frames recorded, every allocation since begin counts as the first frame's.
        run.allocationsFirstFrame =
            (frames_.empty() ? now : allocationsAfterFirst_) - allocationsAtBegin_;
    }
    run.ownAllocationsKnown = static_cast<bool>(ownAllocations_);
    run.ownAllocationsAfterLoad = ownAllocations_ ? ownAllocations_() - ownAllocationsAtBegin_ : 0;
    run.mainThreadCpuNs = threadCpuNanoseconds() - threadCpuAtBegin_;
    run.processCpuNs = processCpuNanoseconds() - processCpuAtBegin_;
    const ZoneSamples now = zoneSamples();
    for (int i = 0; i < kProfileZoneCount; ++i)
        run.samples.counts[i] = now.counts[i] - samplesAtBegin_.counts[i];
    run.frames = std::move(frames_);
    // The vector moved from is reset so the recorder is left empty and ready for the next begin.
    frames_ = {};
}
