/*
 * Drives the application shell without a display and checks what it leaves behind. The unit tests
 * call initDeviceStates and readSurfacePixels directly against a RecordingDevice. The run tests
 * build LaunchOptions, mostly from smallHeadless, and must call Application::start before run.
 * They then hand run a FrameSource whose callbacks (load, playFrame, exitTick, renderSound) record
 * what the shell asked for. Results are read from the return status, from standard error captured
 * around run, and from the files a capture writes under DEMO_BINARY_DIR, which each test empties
 * first.
 */
#include "app/application.h"

#include "imagefile/png_file.h"
#include "support/recording_device.h"
#include "window/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// A run without a display on a picture small enough to read back quickly.
LaunchOptions smallHeadless() {
    LaunchOptions options;
    options.headless = true;
    // 32 by 24 is also the size the capture test expects back from the decoded PNG.
    options.screenWidth = 32;
    options.screenHeight = 24;
    return options;
}

TEST(Application, InitDeviceSetsTheFixedStatesThenCreatesBothBatches) {
    RecordingDevice device;
    VertexBatch triangles, lines;
    initDeviceStates(device, triangles, lines);
    // Every fixed state is set, whether or not it is a new device's default already.
    const std::pair<RenderState, uint32_t> render[] = {{RenderState::CullMode, Cull::None},
                                                       {RenderState::DepthTest, 1}};
    for (auto [state, value] : render)
        EXPECT_EQ(device.renderState(state), value) << renderStateName(state);
    const std::pair<StageState, uint32_t> stage[] = {
        {StageState::ColourOp, StageOp::Modulate},   {StageState::ColourArg1, StageArg::Texture},
        {StageState::ColourArg2, StageArg::Diffuse}, {StageState::MinFilter, Filter::Linear},
        {StageState::MagFilter, Filter::Linear},     {StageState::AlphaArg1, StageArg::Diffuse},
        {StageState::AlphaOp, StageOp::SelectArg1}};
    for (auto [state, value] : stage)
        EXPECT_EQ(device.stageState(0, state), value) << stageStateName(state);
    // stateChanges names only states that differ from defaultDrawState, so DepthTest=1 and the
    // colour stage values are absent here because they equal the defaults; the loops above show
    // they were set all the same.
    EXPECT_EQ(stateChanges(device.drawState(), defaultDrawState()),
              " CullMode=0 AlphaArg1[0]=1 MinFilter[0]=2 MagFilter[0]=2");
    // Two batches in Screen vertices, kept locked for writing; nothing reaches the back end.
    EXPECT_EQ(device.liveBufferCount(), 2);
    EXPECT_EQ(device.vertexFormat(), VertexFormat::Screen);
    EXPECT_TRUE(triangles.writable());
    EXPECT_TRUE(lines.writable());
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(triangles.capacity, 12000);
    EXPECT_EQ(lines.capacity, 12000);
    // Buffer ids follow creation order: the triangle batch's buffer is made before the line
    // batch's.
    EXPECT_EQ(triangles.buffer, 1u);
    EXPECT_EQ(lines.buffer, 2u);
}

TEST(Application, SurfacePixelsComeOutAsOpaqueArgb) {
    struct Case {
        PixelFormat format;
        // Worked conversions: X8R8G8B8 gets alpha forced to FF, while A8R8G8B8 keeps its 0x80.
        // R5G6B5 0xF81F has red 31 and blue 31, giving FF00FF. 0x0400 has green (0x0400>>5)&63 =
        // 32, which widens by repeating its top bits to (32<<2)|(32>>4) = 0x82.
        uint32_t raw, argb;
    } cases[] = {
        {PixelFormat::X8R8G8B8, 0x00123456, 0xFF123456},
        {PixelFormat::A8R8G8B8, 0x80123456, 0x80123456},
        {PixelFormat::R5G6B5, 0xF81F, 0xFFFF00FF},
        {PixelFormat::R5G6B5, 0x0400, 0xFF008200},
    };
    for (const auto& c : cases) {
        // A fresh 2x1 device per case; the pixel is written at x=1 and index 1 is checked, so a
        // reader that ignored x would read the untouched pixel 0.
        RecordingDevice device(2, 1);
        SurfaceId s = device.createImageSurface(2, 1, c.format);
        device.setPixel(s, 1, 0, c.raw);
        int w = 0, h = 0;
        std::vector<uint32_t> argb;
        ASSERT_TRUE(readSurfacePixels(device, s, w, h, argb));
        ASSERT_EQ(argb.size(), 2u);
        EXPECT_EQ(argb[1], c.argb) << pixelFormatName(c.format);
    }
}

// The whole shell headless: the first frame plays at the start tick, a capture advances
// 20/fps ticks per frame, writes each presented frame, and --to ends the run with 0.
TEST(Application, HeadlessCaptureRunsToTheEndTick) {
    auto folder = std::filesystem::path(DEMO_BINARY_DIR) / "test_capture";
    // Cleared first so files from an earlier run cannot show up in the directory listing below.
    std::filesystem::remove_all(folder);
    LaunchOptions options = smallHeadless();
    options.startTick = 5;
    options.capturePath = folder.string();
    options.fps = 40;
    // 20/40 = 0.5 ticks a frame from tick 5 gives 5.0, 5.5, 6.0 and 6.5; tick 7.0 is the end, so
    // no frame is played there.
    options.toTick = 7;
    Application app(options);
    std::string error;
    ASSERT_TRUE(app.start(error)) << error;
    std::vector<double> times;
    std::vector<uint32_t> timerReadings;
    FrameSource source;
    // The two presents become load_0000.png and load_0001.png, numbered apart from the played
    // frames.
    source.load = [&](std::string&) {
        // The loader's own presents (its progress figure) are captured apart.
        app.device().present();
        app.device().present();
        return true;
    };
    source.playFrame = [&](double time) {
        times.push_back(time);
        timerReadings.push_back(systemMilliseconds());
        app.device().clear(true, true, 0x00FF8000, 1.0f);
    };
    EXPECT_EQ(app.run(source), 0);
    EXPECT_EQ(times, (std::vector<double>{5.0, 5.5, 6.0, 6.5}));
    // Whatever is timed in real time during a capture follows its frames.
    EXPECT_EQ(timerReadings, (std::vector<uint32_t>{250, 275, 300, 325}));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "frame_000000_tick_00005.00.png", "frame_000001_tick_00005.50.png",
                         "frame_000002_tick_00006.00.png", "frame_000003_tick_00006.50.png",
                         "load_0000.png", "load_0001.png"}));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readFileBytes((folder / names.front()).string(), bytes, error)) << error;
    DecodedImage image;
    ASSERT_TRUE(decodePng(bytes.data(), bytes.size(), image, error)) << error;
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 24);
    // The clear colour 0x00FF8000 comes back opaque from the PNG, with alpha FF.
    EXPECT_EQ(image.argb.at(0), 0xFFFF8000u);
}

// Looks for an executable named ffmpeg in each ':'-separated PATH folder; empty entries are
// skipped and an unset PATH finds nothing.
bool ffmpegInstalled() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/ffmpeg").c_str(), X_OK) == 0) return true;
    return false;
}

struct SoundRequest {
    // -1 in both fields means the renderer was never called.
    int32_t startTick = -1;
    int64_t frames = -1;
};

// A sound source of a quiet ramp that remembers what it was asked for.
SoundRenderer rampSound(SoundRequest& request) {
    // The lambda keeps a reference to `request`, which must outlive the renderer. It writes two
    // samples per frame, a 0..199 ramp, and returns whatever the sink returns.
    return [&request](int32_t startTick, int64_t frames, const SoundtrackSink& sink,
                      std::string& error) {
        request = {startTick, frames};
        std::vector<int16_t> samples(size_t(frames) * 2);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i % 200);
        return sink(samples.data(), size_t(frames), error);
    };
}

// A capture ends at the script's exit tick with status 0, its sound covering exactly the
// captured frames from the start tick: 4 frames at 40 fps are 4410 sample frames.
TEST(Application, CapturesEndAtTheExitTickWithTheirSound) {
    const auto folder = std::filesystem::path(DEMO_BINARY_DIR) / "test_capture_sound";
    std::filesystem::remove_all(folder);
    // The folder target runs first, so a missing ffmpeg skips only the video case after the frame
    // capture has been checked.
    for (const char* target : {"frames", "show.mkv"}) {
        const bool video = std::string(target) == "show.mkv";
        if (video && !ffmpegInstalled()) GTEST_SKIP() << "Debian's ffmpeg package is not installed";
        LaunchOptions options = smallHeadless();
        options.startTick = 5;
        options.fps = 40;
        options.capturePath = (folder / target).string();
        options.captureVideo = video;
        Application app(options);
        std::string error;
        ASSERT_TRUE(app.start(error)) << error;
        int frames = 0;
        SoundRequest request;
        FrameSource source;
        source.playFrame = [&](double) {
            ++frames;
            app.device().clear(true, true, 0x00FF8000, 1.0f);
        };
        // Exit tick 7 from start tick 5 is 2 ticks, or 0.1 s: 4 frames at 40 fps and 0.1 × 44100 =
        // 4410 sample frames.
        source.exitTick = [] { return int32_t(7); };
        source.renderSound = rampSound(request);
        // Standard error is captured so the summary line a video capture prints can be checked.
        testing::internal::CaptureStderr();
        EXPECT_EQ(app.run(source), 0) << target;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(frames, 4) << target;
        EXPECT_EQ(request.startTick, 5) << target;
        EXPECT_EQ(request.frames, 4410) << target;
        if (video) {
            EXPECT_GT(std::filesystem::file_size(options.capturePath), 0u);
            EXPECT_NE(said.find("wrote " + options.capturePath + " (4 frames, 0:00.1, with sound)"),
                      std::string::npos)
                << said;
        } else {
            // A 44-byte WAV header plus 4 bytes per sample frame, two 16-bit samples.
            EXPECT_EQ(std::filesystem::file_size(folder / target / "audio.wav"), 44u + 4410u * 4u);
        }
    }
}

// A video capture needs an end to know its length, and a folder to go into; without
// either it stops with one line before any frame.
TEST(Application, VideoCaptureWithoutAnEndOrAFolderFails) {
    const std::string binary = DEMO_BINARY_DIR;
    struct Case {
        std::string path;
        int32_t exitTick;
        std::string said;
    } cases[] = {
        {binary + "/never.mp4", -1,
         "demo: " + binary +
             "/never.mp4 has no end: the script has no exit tick; give --to TICK\n"},
        {binary + "/no-such-folder/show.mp4", 40,
         "demo: " + binary + "/no-such-folder/show.mp4: the folder " + binary +
             "/no-such-folder does not exist\n"},
    };
    for (const Case& c : cases) {
        LaunchOptions options = smallHeadless();
        options.capturePath = c.path;
        options.captureVideo = true;
        Application app(options);
        std::string error;
        ASSERT_TRUE(app.start(error)) << error;
        int frames = 0;
        FrameSource source;
        source.playFrame = [&](double) { ++frames; };
        source.exitTick = [&c] { return c.exitTick; };
        testing::internal::CaptureStderr();
        // Both failures end with status 1 before playFrame is called even once.
        EXPECT_EQ(app.run(source), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(frames, 0);
    }
}

// A sound track too long for a WAV file is refused before any of it is rendered.
TEST(Application, SoundTrackBeyondTheWavLimitIsRefusedAtOnce) {
    const std::string path = (std::filesystem::path(DEMO_BINARY_DIR) / "too_long.wav").string();
    int renders = 0;
    const SoundRenderer sound = [&renders](int32_t, int64_t, const SoundtrackSink&, std::string&) {
        ++renders;
        return true;
    };
    std::string error;
    // 44100 × 3600 × 7 sample frames at 4 bytes each come to 4,445,280,000 bytes, which is more
    // than the 4,294,967,296 a 32-bit WAV size can hold.
    EXPECT_FALSE(writeSoundTrack(path, sound, 0, int64_t(44100) * 3600 * 7, error));
    EXPECT_EQ(error, path + ": a sound track of 7 hours does not fit a WAV file (6.7 hours at "
                            "most); give an earlier --to");
    EXPECT_EQ(renders, 0);
    // The refusal comes before the file is created, so nothing is left on disk.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Application, LoadFailureEndsTheRunWithStatusOne) {
    LaunchOptions options;
    // Default picture size here: a load failure does not depend on the small picture.
    options.headless = true;
    Application app(options);
    std::string error;
    ASSERT_TRUE(app.start(error)) << error;
    int frames = 0;
    FrameSource source;
    source.load = [](std::string& e) {
        e = "script.txt: line 3: unknown command";
        return false;
    };
    source.playFrame = [&](double) { ++frames; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.run(source), 1);
    // The loader's message is printed whole, after the "demo: " prefix and followed by one
    // newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "demo: script.txt: line 3: unknown command\n");
    EXPECT_EQ(frames, 0);
}

TEST(Application, UnusablePictureSizeIsRefused) {
    LaunchOptions options;
    options.headless = true;
    options.screenWidth = 0;
    Application app(options);
    std::string error;
    EXPECT_FALSE(app.start(error));
    // The default height of 480 appears beside the zero width in the message.
    EXPECT_NE(error.find("0x480"), std::string::npos) << error;
}

} // namespace
