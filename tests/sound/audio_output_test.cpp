#include "sound/audio_output.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// A source of `length` frames whose samples count up from 1, so a test can see
// exactly which frames were taken.
class CountingSource : public SoundSource {
public:
    explicit CountingSource(int64_t length) : length(length) {}
    size_t render(int16_t* out, size_t frames) override {
        size_t n = 0;
        while (n < frames && next < length) {
            out[2 * n] = out[2 * n + 1] = static_cast<int16_t>(1 + next % 30000);
            ++n;
            ++next;
        }
        rendered += static_cast<int64_t>(n);
        return n;
    }
    void seekFrame(int64_t frame) override { next = frame; }
    int64_t positionFrames() const override { return next; }

    int64_t length;
    int64_t next = 0;
    std::atomic<int64_t> rendered{0};
};

TEST(SourceSlot, FillsSilenceAfterTheEndAndWithoutASource) {
    SourceSlot slot;
    auto source = std::make_shared<CountingSource>(3);
    slot.set(source);
    std::vector<int16_t> out(10, -7);
    slot.pull(out.data(), 5);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 0, 0, 0, 0}));

    slot.set(nullptr);
    std::fill(out.begin(), out.end(), -7);
    slot.pull(out.data(), 5);
    EXPECT_EQ(out, std::vector<int16_t>(10, 0));
}

TEST(NullSink, ConsumesFramesByItsClockWithoutDrift) {
    int64_t nowMicros = 5'000'000; // any origin
    NullSink sink([&] { return nowMicros; });
    auto source = std::make_shared<CountingSource>(1'000'000'000);
    sink.setSource(source);

    sink.pump();
    EXPECT_EQ(source->rendered, 0);
    nowMicros += 1'000'000;
    sink.pump();
    EXPECT_EQ(source->rendered, 44100);

    // 1000 steps of 7 ms are 308.7 frames each: counted from the start, the
    // fractions add up to exactly 7 s.
    for (int i = 0; i < 1000; ++i) {
        nowMicros += 7000;
        sink.pump();
    }
    EXPECT_EQ(source->rendered, 44100 + 7 * 44100);
}

TEST(NullSink, TimeWithoutASourcePassesInSilence) {
    int64_t nowMicros = 0;
    NullSink sink([&] { return nowMicros; });
    nowMicros = 10'000'000;
    sink.pump();
    auto source = std::make_shared<CountingSource>(100);
    sink.setSource(source);
    nowMicros += 500'000; // more than the source holds
    sink.pump();
    EXPECT_EQ(source->rendered, 100);
    EXPECT_EQ(source->positionFrames(), 100);
}

// A source that notes when it renders after being retired: once `setSource` has replaced
// it, the output must not touch it again. Its position is a plain field, so a pull that
// is not ordered with the hand-off is a data race a ThreadSanitizer build reports.
class RetiringSource : public SoundSource {
public:
    size_t render(int16_t* out, size_t frames) override {
        if (retired) ++lateRenders;
        std::fill(out, out + frames * kAudioChannels, int16_t(1));
        next += static_cast<int64_t>(frames);
        rendered += static_cast<int64_t>(frames);
        return frames;
    }
    void seekFrame(int64_t frame) override { next = frame; }
    int64_t positionFrames() const override { return next; }

    int64_t next = 0;
    std::atomic<bool> retired{false};
    std::atomic<int> lateRenders{0};
    std::atomic<int64_t> rendered{0}; // frames, counted apart from the position
};

// Waits (generously) until `source` has been pulled.
bool pulledSoon(const RetiringSource& source) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (source.rendered == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return source.rendered > 0;
}

// The output's thread pulls while the main thread hands sources over, as at a music
// switch: detach, seek the next sound, attach it.
TEST(SourceSlot, AHandedOverSourceIsNeverPulledAgain) {
    SourceSlot slot;
    std::atomic<bool> stop{false};
    std::thread output([&] {
        int16_t scratch[64 * kAudioChannels];
        while (!stop) slot.pull(scratch, 64);
    });
    // 200 hand-overs at least, and on until the output has pulled from 20 of the sources
    // (however busy the machine), so that pulls really race with the hand-overs.
    std::vector<std::shared_ptr<RetiringSource>> sources;
    int pulledSources = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < 200 || (pulledSources < 20 && std::chrono::steady_clock::now() < deadline);
         ++i) {
        auto source = std::make_shared<RetiringSource>();
        slot.set(nullptr);
        if (!sources.empty()) {
            sources.back()->retired = true;
            pulledSources += sources.back()->rendered > 0;
        }
        source->seekFrame(i * 2205);
        slot.set(source);
        sources.push_back(source);
        std::this_thread::yield();
    }
    slot.set(nullptr);
    sources.back()->retired = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    output.join();
    EXPECT_GE(pulledSources, 20) << "the output hardly pulled while sources were handed over";
    for (const auto& source : sources) EXPECT_EQ(source->lateRenders, 0);
}

// The silent sink's thread starts with the output and stops with it, however soon; a
// source handed to it is pulled by that thread and never after the output is gone.
TEST(NullSinkOutput, StartsAndStopsAroundHandOvers) {
    for (int i = 0; i < 50; ++i) {
        auto source = std::make_shared<RetiringSource>();
        std::unique_ptr<AudioOutput> output = openNullSinkOutput();
        output->setSource(source);
        // Every other time the sink's thread pulls before the hand-over; else at once.
        if (i % 2) {
            ASSERT_TRUE(pulledSoon(*source)) << "the silent sink's thread never pulled";
        }
        output->setSource(std::make_shared<RetiringSource>());
        source->retired = true;
        output.reset();
        EXPECT_EQ(source->lateRenders, 0);
        // Read once the sink's thread is gone: ordered after every write it made, so the
        // plain position holds every frame rendered.
        EXPECT_EQ(source->positionFrames(), source->rendered) << i;
        if (i % 2) {
            EXPECT_GT(source->positionFrames(), 0) << i;
        }
    }
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) previous = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (previous.empty())
            unsetenv(name);
        else
            setenv(name, previous.c_str(), 1);
    }

private:
    const char* name;
    std::string previous;
};

TEST(DeviceOutput, AnUnusableDeviceFailsNamingSdlsReason) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    std::string error;
    EXPECT_EQ(openDeviceOutput(error), nullptr);
    EXPECT_EQ(error.rfind("cannot start audio: ", 0), 0u) << error;
    EXPECT_NE(error.find("no-such-driver"), std::string::npos) << error;
}

TEST(DeviceOutput, PullsFromItsSourceThroughTheDevice) {
    // SDL's dummy driver consumes at the real rate without any sound hardware.
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    std::string error;
    std::unique_ptr<AudioOutput> output = openDeviceOutput(error);
    ASSERT_NE(output, nullptr) << error;
    auto source = std::make_shared<CountingSource>(1'000'000'000);
    output->setSource(source);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (source->rendered == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(source->rendered, 0);
    output.reset();
    const int64_t after = source->rendered;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(source->rendered, after) << "a closed device still pulled";
}

} // namespace
