// The benchmark summary: frame-time statistics, the split of the program's own work, and
// its text and JSON forms.
#include "app/bench_report.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int64_t kMs = 1'000'000;

BenchRun runOf(const std::vector<double>& frameMs) {
    BenchRun run;
    for (double ms : frameMs) run.frames.push_back({int64_t(ms * kMs), 0});
    return run;
}

// A small JSON reader that accepts only well-formed text: it checks the syntax and
// keeps each member of the top-level object as its decoded string or its raw text.
class JsonCheck {
public:
    explicit JsonCheck(const std::string& text) : text_(text) {}

    bool parse(std::map<std::string, std::string>& members) {
        skip();
        if (!take('{')) return false;
        skip();
        if (take('}')) return end();
        do {
            std::string key, value;
            skip();
            if (!string(key)) return false;
            skip();
            if (!take(':')) return false;
            skip();
            if (!this->value(value)) return false;
            members[key] = value;
            skip();
        } while (take(','));
        return take('}') && end();
    }

private:
    bool end() {
        skip();
        return at_ == text_.size();
    }
    void skip() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool string(std::string& out) {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            const char e = text_[at_++];
            const std::string simple = "\"\\/bfnrt", meaning = "\"\\/\b\f\n\r\t";
            if (const auto k = simple.find(e); k != std::string::npos) {
                out += meaning[k];
            } else if (e == 'u' && at_ + 4 <= text_.size()) {
                const std::string hex = text_.substr(at_, 4);
                if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
                out += static_cast<char>(std::stoi(hex, nullptr, 16));  // ASCII only here
                at_ += 4;
            } else {
                return false;
            }
        }
        return false;
    }
    bool value(std::string& out) {
        const size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '"') return string(out);
        if (take('{')) {
            skip();
            if (!take('}')) {
                do {
                    std::string key, inner;
                    skip();
                    if (!string(key)) return false;
                    skip();
                    if (!take(':')) return false;
                    skip();
                    if (!value(inner)) return false;
                    skip();
                } while (take(','));
                if (!take('}')) return false;
            }
        } else if (text_.compare(at_, 4, "null") == 0) {
            at_ += 4;
        } else {
            const size_t numberEnd = text_.find_first_not_of("-+.0123456789eE", at_);
            const std::string number = text_.substr(at_, numberEnd - at_);
            size_t used = 0;
            if (number.empty() || !std::isdigit(static_cast<unsigned char>(number.back()))) return false;
            std::stod(number, &used);
            if (used != number.size()) return false;
            at_ = numberEnd;
        }
        out = text_.substr(start, at_ - start);
        return true;
    }

    const std::string& text_;
    size_t at_ = 0;
};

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
        {"one slow frame in twenty", {1, 1, 1, 1, 1, 1, 1, 1, 1, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         1.45, 1, 1, 10},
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
    for (int i = 0; i < 100; ++i) hundred.push_back((i * 37) % 100 + 1);
    const BenchSummary s = summarizeBench(runOf(hundred));
    EXPECT_DOUBLE_EQ(s.medianFrameMs, 50.5);
    EXPECT_DOUBLE_EQ(s.p95FrameMs, 95);
    EXPECT_DOUBLE_EQ(s.p99FrameMs, 99);
    EXPECT_DOUBLE_EQ(s.seconds, 5.05);
}

TEST(BenchSummary, OwnWorkIsSplitBySamplesAndAddsUp) {
    BenchRun run;
    run.frames = {{10 * kMs, 6 * kMs}, {20 * kMs, 14 * kMs}};  // own work 4 and 6 ms
    run.samples.counts[int(ProfileZone::Script)] = 1;
    run.samples.counts[int(ProfileZone::TransformLighting)] = 2;
    run.samples.counts[int(ProfileZone::Clipping)] = 3;
    run.samples.counts[int(ProfileZone::Submission)] = 4;
    run.samples.counts[int(ProfileZone::DeviceWait)] = 90;  // not part of the split
    run.mainThreadCpuNs = 8 * kMs;
    run.processCpuNs = 30 * kMs;
    run.allocationsKnown = true;
    run.allocationsAfterLoad = 7;

    const BenchSummary s = summarizeBench(run);
    EXPECT_DOUBLE_EQ(s.ownWorkMs, 5);
    EXPECT_DOUBLE_EQ(s.deviceWaitMs, 10);
    ASSERT_TRUE(s.splitKnown);
    EXPECT_DOUBLE_EQ(s.scriptMs, 0.5);
    EXPECT_DOUBLE_EQ(s.transformLightingMs, 1.0);
    EXPECT_DOUBLE_EQ(s.clippingMs, 1.5);
    EXPECT_DOUBLE_EQ(s.submissionMs, 2.0);
    EXPECT_DOUBLE_EQ(s.scriptMs + s.transformLightingMs + s.clippingMs + s.submissionMs, s.ownWorkMs);
    EXPECT_DOUBLE_EQ(s.mainThreadCpuMs, 4);
    EXPECT_DOUBLE_EQ(s.processCpuMs, 15);
    EXPECT_DOUBLE_EQ(s.allocationsPerFrame, 3.5);

    const std::string text = formatBenchText(s);
    EXPECT_NE(text.find("script 0.500, transform & lighting 1.000, clipping 1.500, submission 2.000"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("split by 10 CPU-time samples"), std::string::npos) << text;

    // Without samples in those zones the split is unknown, not zero.
    run.samples = {};
    const BenchSummary unsplit = summarizeBench(run);
    EXPECT_FALSE(unsplit.splitKnown);
    EXPECT_DOUBLE_EQ(unsplit.ownWorkMs, 5);
    EXPECT_NE(formatBenchText(unsplit).find("no CPU samples"), std::string::npos);
    std::map<std::string, std::string> members;
    ASSERT_TRUE(JsonCheck(formatBenchJson(unsplit)).parse(members));
    EXPECT_EQ(members["own_work_ms"],
              R"({"total":5,"script":null,"transform_lighting":null,"clipping":null,"submission":null})");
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
    std::map<std::string, std::string> members;
    ASSERT_TRUE(JsonCheck(formatBenchJson(s)).parse(members)) << formatBenchJson(s);
    EXPECT_EQ(members["frames"], "0");
    EXPECT_EQ(members["allocations"], "null");
    EXPECT_EQ(members["load_s"], "0.5");
}

TEST(BenchSummary, JsonIsOneWellFormedObjectWithStableKeys) {
    BenchRun run = runOf({4, 1, 3, 2});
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

    const std::string json = formatBenchJson(summarizeBench(run));
    EXPECT_EQ(json.find('\n'), std::string::npos);
    std::map<std::string, std::string> members;
    ASSERT_TRUE(JsonCheck(json).parse(members)) << json;
    EXPECT_EQ(members["renderer"], run.renderer);
    EXPECT_NE(json.find(R"("renderer":"say \"hi\" \\ C:\\x\nnext\ttab\u0001 end")"), std::string::npos)
        << json;

    std::vector<std::string> keys;
    for (const auto& [key, value] : members) keys.push_back(key);
    const std::vector<std::string> expectedKeys = {
        "allocations", "allocations_per_frame", "cpu_ms", "device_wait_ms", "fps", "frame_ms",
        "frames", "from_tick", "height", "load_s", "mean_fps", "own_work_ms", "renderer",
        "samples", "seconds", "to_tick", "width"};
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(members["frame_ms"], R"({"mean":2.5,"median":2.5,"p95":4,"p99":4})");
    EXPECT_EQ(members["own_work_ms"],
              R"({"total":2,"script":0,"transform_lighting":0,"clipping":2,"submission":0})");
    EXPECT_EQ(members["samples"],
              R"({"script":0,"transform_lighting":0,"clipping":4,"submission":0,"device_wait":0})");
    EXPECT_EQ(members["mean_fps"], "400");
    EXPECT_EQ(members["allocations"], "0");
    EXPECT_EQ(members["to_tick"], "300");
}

TEST(BenchRecorder, RecordsFramesAndWhatHappenedSinceBegin) {
    uint64_t allocations = 100;
    BenchRecorder recorder;
    recorder.begin(4, [&] { return allocations; });
    for (int64_t wait : {3, 5, 7}) {
        recorder.frameStarted();
        allocations += 2;
        recorder.frameEnded(wait);
    }
    BenchRun run;
    run.width = 320;
    recorder.end(run);
    ASSERT_EQ(run.frames.size(), 3u);
    EXPECT_EQ(run.frames[1].waitNs, 5);
    for (const BenchFrame& frame : run.frames) EXPECT_GE(frame.wallNs, 0);
    EXPECT_TRUE(run.allocationsKnown);
    EXPECT_EQ(run.allocationsAfterLoad, 6u);
    EXPECT_GE(run.mainThreadCpuNs, 0);
    EXPECT_GE(run.processCpuNs, 0);
    EXPECT_EQ(run.width, 320);  // the caller's fields stay

    // Without a counter the allocations are unknown.
    recorder.begin(1);
    recorder.end(run);
    EXPECT_TRUE(run.frames.empty());
    EXPECT_FALSE(run.allocationsKnown);
}

} // namespace
