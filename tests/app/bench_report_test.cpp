// The benchmark summary: frame-time statistics, the split of the program's own work, and
// its text and JSON forms.
#include "app/bench_report.h"

#include "support/recording_device.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include <ctime>
#include <string>
#include <vector>

namespace {

// Nanoseconds in a millisecond; BenchFrame times are in nanoseconds.
constexpr int64_t kMs = 1'000'000;

// Each frame gets only its wall time, with a wait of 0, so its whole time counts as own work.
BenchRun runOf(const std::vector<double>& frameMs) {
    BenchRun run;
    for (double ms : frameMs) run.frames.push_back({int64_t(ms * kMs), 0});
    return run;
}

// The JSON form read back; a discarded value when the text is not well-formed JSON.
nlohmann::json readJson(const std::string& text) {
    // With no callback and exceptions turned off, malformed text gives a discarded value rather
    // than throwing, which makes is_object() fail the test instead of aborting it.
    return nlohmann::json::parse(text, nullptr, false);
}

TEST(BenchSummary, FrameTimeStatistics) {
    struct Case {
        const char* name;
        std::vector<double> frameMs;
        double mean, median, p95, p99;
    } cases[] = {
        {"one frame", {5}, 5, 5, 5, 5},
        {"odd count, unsorted", {9, 1, 5}, 5, 5, 9, 9},
        {"even count, unsorted: the median between the middle two", {4, 1, 3, 2}, 2.5, 2.5, 4, 4},
        // Nearest rank: p95 of 20 frames is the 19th, p99 the 20th.
        {"one slow frame in twenty",
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         1.45,
         1,
         1,
         10},
    };
    for (const Case& c : cases) {
        const BenchSummary s = summarizeBench(runOf(c.frameMs));
        EXPECT_EQ(s.frames, int(c.frameMs.size())) << c.name;
        EXPECT_DOUBLE_EQ(s.meanFrameMs, c.mean) << c.name;
        EXPECT_DOUBLE_EQ(s.meanFps, 1000.0 / c.mean) << c.name;
        EXPECT_DOUBLE_EQ(s.medianFrameMs, c.median) << c.name;
        EXPECT_DOUBLE_EQ(s.p95FrameMs, c.p95) << c.name;
        EXPECT_DOUBLE_EQ(s.p99FrameMs, c.p99) << c.name;
    }

    // 1 to 100 ms in a scrambled order: the 95th and 99th values by rank.
    std::vector<double> hundred;
    // 37 shares no factor with 100, so i×37 mod 100 visits every value once: 1..100 scrambled. The
    // median is (50+51)/2 = 50.5, and the seconds are the sum of 5050 ms, or 5.05.
    for (int i = 0; i < 100; ++i) hundred.push_back((i * 37) % 100 + 1);
    const BenchSummary s = summarizeBench(runOf(hundred));
    EXPECT_DOUBLE_EQ(s.medianFrameMs, 50.5);
    EXPECT_DOUBLE_EQ(s.p95FrameMs, 95);
    EXPECT_DOUBLE_EQ(s.p99FrameMs, 99);
    EXPECT_DOUBLE_EQ(s.seconds, 5.05);
}

// Samples 1 : 2 : 3 : 4 for script, transform & lighting, clipping and submission, and
// many while waiting, which take no part in the split.
ZoneSamples splitSamples() {
    // The four split zones hold 10 samples between them; the 90 DeviceWait samples would dominate
    // any share if they were counted.
    ZoneSamples samples;
    samples.counts[int(ProfileZone::Script)] = 1;
    samples.counts[int(ProfileZone::TransformLighting)] = 2;
    samples.counts[int(ProfileZone::Clipping)] = 3;
    samples.counts[int(ProfileZone::Submission)] = 4;
    samples.counts[int(ProfileZone::DeviceWait)] = 90;
    return samples;
}

TEST(BenchSummary, OwnWorkIsSplitAndAddsUp) {
    struct Case {
        const char* name;
        std::vector<BenchFrame> frames;
        double script, lighting, clipping, submission;
    } cases[] = {
        // Own work 4 and 6 ms, all four zones by samples.
        {"submission not timed",
         {{10 * kMs, 6 * kMs, -1}, {20 * kMs, 14 * kMs, -1}},
         0.5,
         1,
         1.5,
         2},
        {"a wait longer than the frame is no negative work",
         {{5 * kMs, 8 * kMs, -1}, {15 * kMs, 5 * kMs, -1}},
         0.5,
         1,
         1.5,
         2},
        // Submission 1 and 3 ms as timed; the other 3 ms by samples 1 : 2 : 3.
        {"submission timed",
         {{10 * kMs, 6 * kMs, 1 * kMs}, {20 * kMs, 14 * kMs, 3 * kMs}},
         0.5,
         1,
         1.5,
         2},
        // 9 ms of submission in 4 ms of own work counts as 4.
        {"timed submission beyond the own work",
         {{10 * kMs, 6 * kMs, 9 * kMs}, {20 * kMs, 14 * kMs, 3 * kMs}},
         0.25,
         0.5,
         0.75,
         3.5},
    };
    for (const Case& c : cases) {
        BenchRun run;
        run.frames = c.frames;
        run.samples = splitSamples();
        const BenchSummary s = summarizeBench(run);
        EXPECT_DOUBLE_EQ(s.ownWorkMs, 5) << c.name;
        ASSERT_TRUE(s.splitKnown) << c.name;
        EXPECT_DOUBLE_EQ(s.scriptMs, c.script) << c.name;
        EXPECT_DOUBLE_EQ(s.transformLightingMs, c.lighting) << c.name;
        EXPECT_DOUBLE_EQ(s.clippingMs, c.clipping) << c.name;
        EXPECT_DOUBLE_EQ(s.submissionMs, c.submission) << c.name;
        EXPECT_DOUBLE_EQ(s.scriptMs + s.transformLightingMs + s.clippingMs + s.submissionMs,
                         s.ownWorkMs)
            << c.name;
    }
}

TEST(BenchSummary, PerFrameFiguresAndTheTextThatShowsThem) {
    BenchRun run;
    run.frames = {{10 * kMs, 6 * kMs, 1 * kMs}, {20 * kMs, 14 * kMs, 3 * kMs}};
    run.samples = splitSamples();
    run.mainThreadCpuNs = 8 * kMs;
    run.processCpuNs = 30 * kMs;
    run.allocationsKnown = true;
    run.allocationsAfterLoad = 7;
    run.allocationsFirstFrame = 5;
    run.ownAllocationsKnown = true;
    run.ownAllocationsAfterLoad = 1;

    const BenchSummary s = summarizeBench(run);
    // Means per frame: wait (6+14)/2 = 10, main-thread CPU 8/2 = 4 and process CPU 30/2 = 15.
    EXPECT_DOUBLE_EQ(s.deviceWaitMs, 10);
    EXPECT_DOUBLE_EQ(s.mainThreadCpuMs, 4);
    EXPECT_DOUBLE_EQ(s.processCpuMs, 15);
    // (7-5) allocations over the 2-1 frames after the first. The own count, 1 over both frames,
    // gives 0.5 without leaving the first frame out.
    EXPECT_DOUBLE_EQ(s.allocationsPerFrame, 2); // the first frame apart
    EXPECT_DOUBLE_EQ(s.ownAllocationsPerFrame, 0.5);
    const std::string text = formatBenchText(s);
    EXPECT_NE(
        text.find("script 0.500, transform & lighting 1.000, clipping 1.500, submission 2.000"),
        std::string::npos)
        << text;
    // 6 samples are Script, TransformLighting and Clipping (1+2+3); a timed submission leaves its
    // own samples out of the split.
    EXPECT_NE(text.find("submission timed per device call, the rest split by 6 CPU samples"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("2.00 per frame after the first, 5 in the first (7 in all)"),
              std::string::npos)
        << text;

    run.renderer = std::string(300, 'r'); // a long renderer name is shown whole
    // The renderer follows its label padded to a fixed column and is not cut short.
    EXPECT_NE(formatBenchText(summarizeBench(run)).find("renderer      " + run.renderer + "\n"),
              std::string::npos);

    // Without samples in the zones to split, their shares are unknown, not zero; a timed
    // submission is still known.
    run.samples = {};
    const BenchSummary unsplit = summarizeBench(run);
    EXPECT_FALSE(unsplit.splitKnown);
    EXPECT_NE(formatBenchText(unsplit).find("submission 2.000, the rest not split"),
              std::string::npos);
    nlohmann::json json = readJson(formatBenchJson(unsplit));
    ASSERT_TRUE(json.is_object()) << formatBenchJson(unsplit);
    EXPECT_EQ(json["own_work_ms"], nlohmann::json::parse(R"({"total":5,"script":null,
        "transform_lighting":null,"clipping":null,"submission":2})"));
    // With every submission untimed, nothing in the own work can be split, so submission turns
    // null as well.
    for (BenchFrame& frame : run.frames) frame.submissionNs = -1;
    json = readJson(formatBenchJson(summarizeBench(run)));
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["own_work_ms"], nlohmann::json::parse(R"({"total":5,"script":null,
        "transform_lighting":null,"clipping":null,"submission":null})"));
}

TEST(BenchSummary, ZeroFramesGiveZerosNotNumbersOfNothing) {
    BenchRun run;
    run.loadSeconds = 0.5;
    const BenchSummary s = summarizeBench(run);
    EXPECT_EQ(s.frames, 0);
    EXPECT_EQ(s.meanFps, 0);
    EXPECT_EQ(s.meanFrameMs, 0);
    EXPECT_EQ(s.p99FrameMs, 0);
    EXPECT_EQ(s.ownWorkMs, 0);
    EXPECT_EQ(s.allocationsPerFrame, 0);
    for (const std::string& out : {formatBenchText(s), formatBenchJson(s)}) {
        EXPECT_EQ(out.find("nan"), std::string::npos) << out;
        EXPECT_EQ(out.find("inf"), std::string::npos) << out;
    }
    const nlohmann::json json = readJson(formatBenchJson(s));
    ASSERT_TRUE(json.is_object()) << formatBenchJson(s);
    EXPECT_TRUE(json["frames"].is_number_integer());
    EXPECT_EQ(json["frames"], 0);
    // Allocations were never marked known here, so they come out as null rather than 0.
    EXPECT_TRUE(json["allocations"].is_null());
    EXPECT_EQ(json["load_s"], 0.5);
}

TEST(BenchSummary, JsonIsOneWellFormedObjectWithStableKeys) {
    BenchRun run = runOf({4, 1, 3, 2});
    // Own work is (4-2)+1+3+2 = 8 over 4 frames, or 2; all the samples are in Clipping, so
    // clipping takes the whole 2. The mean frame is 2.5 ms, giving 1000/2.5 = 400 fps, and 10 ms
    // in all gives 0.01 s.
    run.frames[0].waitNs = 2 * kMs;
    run.samples.counts[int(ProfileZone::Clipping)] = 4;
    run.allocationsKnown = true;
    run.loadSeconds = 0.25;
    run.width = 640;
    run.height = 480;
    run.fps = 60;
    run.fromTick = 100;
    run.toTick = 300;
    run.renderer = "say \"hi\" \\ C:\\x\nnext\ttab\x01 end";
    run.device = "cpu: OpenGL renders in software here (llvmpipe)";

    const std::string json = formatBenchJson(summarizeBench(run));
    EXPECT_EQ(json.find('\n'), std::string::npos);
    const nlohmann::json members = readJson(json);
    ASSERT_TRUE(members.is_object()) << json;
    EXPECT_EQ(members["renderer"], run.renderer);
    EXPECT_EQ(members["device"], run.device);
    EXPECT_NE(json.find(R"("renderer":"say \"hi\" \\ C:\\x\nnext\ttab\u0001 end")"),
              std::string::npos)
        << json;

    std::vector<std::string> keys;
    // nlohmann::json keeps object keys in sorted order, so this compares the set of keys, not the
    // order they were written in.
    for (const auto& [key, value] : members.items()) keys.push_back(key); // sorted
    const std::vector<std::string> expectedKeys = {"allocations",
                                                   "allocations_first_frame",
                                                   "allocations_per_frame",
                                                   "cpu_ms",
                                                   "device",
                                                   "device_wait_ms",
                                                   "fps",
                                                   "frame_ms",
                                                   "frames",
                                                   "from_tick",
                                                   "height",
                                                   "load_s",
                                                   "mean_fps",
                                                   "own_allocations",
                                                   "own_allocations_per_frame",
                                                   "own_work_ms",
                                                   "renderer",
                                                   "samples",
                                                   "seconds",
                                                   "submission_timed",
                                                   "to_tick",
                                                   "width"};
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(members["frame_ms"],
              nlohmann::json::parse(R"({"mean":2.5,"median":2.5,"p95":4,"p99":4})"));
    EXPECT_EQ(members["own_work_ms"],
              nlohmann::json::parse(
                  R"({"total":2,"script":0,"transform_lighting":0,"clipping":2,"submission":0})"));
    EXPECT_EQ(members["samples"], nlohmann::json::parse(R"({"script":0,"transform_lighting":0,
        "clipping":4,"submission":0,"device_wait":0})"));
    EXPECT_EQ(members["mean_fps"], 400);
    EXPECT_EQ(members["allocations"], 0);
    EXPECT_EQ(members["to_tick"], 300);
    EXPECT_EQ(members["submission_timed"], false);
    // Figures keep six significant digits, as the text form shows them.
    EXPECT_NE(json.find(R"("seconds":0.01,)"), std::string::npos) << json;
}

// Presenting takes 2 ms.
class SlowPresentDevice : public RecordingBackEnd {
public:
    // The 2 ms sleep gives a frame that presents a device wait of at least 2 ms to measure.
    void present() override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
};

// Keeps the calling thread busy until it has used `ns` nanoseconds of processor time.
void burnThreadCpu(int64_t ns) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        // Thread CPU time, so time the thread spends asleep or descheduled does not count toward
        // `ns`.
        return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    const int64_t until = now() + ns;
    // volatile keeps the loop's work from being optimised away, so the thread really uses the
    // processor.
    volatile uint64_t sink = 0;
    while (now() < until) sink = sink + 1;
}

TEST(BenchRecorder, RecordsEachFrameAndWhatHappenedSinceBegin) {
    SlowPresentDevice device;
    ProfilingDevice profiling(device);
    // This present happens before begin, so it must not show up in any frame's wait or submission.
    profiling.present(); // before begin: in no frame
    uint64_t allocations = 100, own = 30;
    BenchRecorder recorder;
    // The first argument is the room to reserve for frames; the counters are read at begin and
    // again at the first frame's end and at end. Starting from 100 allocations, frame 0 adds 50
    // and frames 1 and 2 add 2 each, giving 54 after load and 50 in the first frame.
    recorder.begin(
        4, &profiling, [&] { return allocations; }, [&] { return own; });
    for (int frame = 0; frame < 3; ++frame) {
        recorder.frameStarted();
        allocations += frame == 0 ? 50 : 2;
        own += frame == 2 ? 1 : 0;
        if (frame == 0) burnThreadCpu(3'000'000);
        if (frame == 1) {
            profiling.clear(true, false, 0, 1.0f);
            profiling.present();
        }
        recorder.frameEnded();
    }
    BenchRun run;
    run.width = 320;
    recorder.end(run);
    ASSERT_EQ(run.frames.size(), 3u);
    for (int frame : {0, 2}) {
        // With a device present, frames that make no device calls time 0 rather than -1.
        EXPECT_EQ(run.frames[frame].waitNs, 0) << frame;
        EXPECT_EQ(run.frames[frame].submissionNs, 0) << frame;
    }
    EXPECT_GE(run.frames[1].waitNs, 2'000'000);
    EXPECT_GT(run.frames[1].submissionNs, 0);
    // The wall time covers both the wait and the submission of the same frame.
    EXPECT_GE(run.frames[1].wallNs, run.frames[1].waitNs + run.frames[1].submissionNs);
    EXPECT_TRUE(run.allocationsKnown);
    EXPECT_EQ(run.allocationsAfterLoad, 54u);
    EXPECT_EQ(run.allocationsFirstFrame, 50u);
    EXPECT_TRUE(run.ownAllocationsKnown);
    EXPECT_EQ(run.ownAllocationsAfterLoad, 1u);
    // The 3 ms of processor time the main thread used in frame 0; the process's time holds
    // them too (its clock sums the threads' and may lag the thread's own by microseconds).
    EXPECT_GE(run.mainThreadCpuNs, 3'000'000);
    EXPECT_GE(run.processCpuNs, 2'000'000);
    EXPECT_EQ(run.width, 320); // the caller's fields stay

    // Without a device nothing is timed; without a counter the allocations are unknown.
    recorder.begin(1, nullptr);
    recorder.frameStarted();
    recorder.frameEnded();
    recorder.end(run);
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(run.frames[0].submissionNs, -1);
    EXPECT_FALSE(run.allocationsKnown);
    EXPECT_FALSE(run.ownAllocationsKnown);

    // A run asking for more frames than memory could hold reserves a bounded room only.
    recorder.begin(SIZE_MAX, nullptr);
    recorder.frameStarted();
    recorder.frameEnded();
    recorder.end(run);
    EXPECT_EQ(run.frames.size(), 1u);
}

} // namespace
