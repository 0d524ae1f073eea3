/*
 * Runs the demo's window and graphics device around a FrameSource. start checks the picture size,
 * picks the device, opens the window and the device, and sets the drawing states. run then loads
 * the source and loops over window events and frames until a quit event or the end. shutdown
 * releases the resources in reverse order and runs only while started_ holds. When fixedClock()
 * holds, beginOutputs fixes the end tick and frame count and opens video or sound before the loop,
 * and finishOutputs prints the bench summary and closes the video after it. Each frameTick plays a
 * frame, advances the clock, writes the capture and presents.
 */
#include "app/application.h"

#include "app/device_environment.h"
#include "app/frame_times.h"
#include "pictures/loader_font.h"
#include "sound/audio_output.h"
#include "window/frame_profile.h"
#include "window/timer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

// Sets the state every frame starts from: no culling and a depth test. Stage 0 colour is the
// texture times the diffuse colour, with linear filtering, and alpha is the diffuse alpha alone.
// Each batch gets its capacity before create is called.
void initDeviceStates(GraphicsDevice& device, VertexBatch& triangleBatch, VertexBatch& lineBatch) {
    device.setRenderState(RenderState::CullMode, Cull::None);
    device.setRenderState(RenderState::DepthTest, 1);
    device.setStageState(0, StageState::ColourOp, StageOp::Modulate);
    device.setStageState(0, StageState::ColourArg1, StageArg::Texture);
    device.setStageState(0, StageState::ColourArg2, StageArg::Diffuse);
    device.setStageState(0, StageState::MinFilter, Filter::Linear);
    device.setStageState(0, StageState::MagFilter, Filter::Linear);
    device.setStageState(0, StageState::AlphaArg1, StageArg::Diffuse);
    device.setStageState(0, StageState::AlphaOp, StageOp::SelectArg1);
    triangleBatch.capacity = kBatchCapacity;
    lineBatch.capacity = kBatchCapacity;
    // A batch that cannot be created stays unwritable; drawing then skips it.
    triangleBatch.create(device);
    lineBatch.create(device);
}

// The clock begins at options.startTick.
Application::Application(const LaunchOptions& options)
    : options_(options), clock_(options.startTick) {}

// shutdown does nothing when start never succeeded or shutdown has already run.
Application::~Application() { shutdown(); }

bool Application::start(std::string& error) {
    WindowSettings ws;
    ws.width = options_.screenWidth;
    ws.height = options_.screenHeight;
    ws.fullScreen = options_.fullScreen;
    ws.headless = options_.headless;
    ws.title = kWindowTitle;
    // Checked before anything opens, so a zero or negative size never reaches the window or the
    // device.
    if (ws.width <= 0 || ws.height <= 0) {
        error = "the picture size " + std::to_string(ws.width) + "x" + std::to_string(ws.height) +
                " is not usable; give a width and height above 0";
        return false;
    }
    // In Auto mode the OpenGL renderer is probed first, so decideDevice can choose by its name or
    // by the probe's error. An explicit choice gives decideDevice neither.
    if (options_.device == DeviceChoice::Auto) {
        std::string probeError;
        const std::string renderer = probeOpenGLRenderer(ws, probeError);
        decision_ = decideDevice(options_.device, renderer, probeError);
    } else {
        decision_ = decideDevice(options_.device, "", "");
    }
    ws.openGL = decision_.kind == DeviceKind::OpenGL;
    if (!window_.open(ws, error)) return false;
    DeviceSettings ds;
    ds.width = options_.screenWidth;
    ds.height = options_.screenHeight;
    ds.colorDepth = options_.colorDepth;
    ds.fullScreen = options_.fullScreen; // headless runs keep the full-screen format rule
    // A headless run has no desktop to ask, so it assumes 32 bits.
    ds.desktopBits = options_.headless ? 32 : window_.desktopBitsPerPixel();
    readCapabilityOverrides(ds);
    // On failure the window is closed here, because started_ is still false and shutdown would
    // skip it.
    if (!drawing_.create(decision_.kind, window_, ds, options_.bench, error)) {
        window_.close();
        return false;
    }
    initDeviceStates(drawing_.device(), triangleBatch_, lineBatch_);
    if (options_.author) {
        // The loader's font, for the status line and load errors; without it they are
        // printed only.
        overlayFont_ =
            std::make_unique<LoaderFont>("Arial", options_.screenHeight / 40, LoaderFont::kBold);
        overlayFont_->createTexture(drawing_.device());
        overlayFont_->createDrawState();
    }
    // A capture path without captureVideo selects the folder capture. It is begun here, so a
    // failure ends start.
    const bool folderCapture = !options_.capturePath.empty() && !options_.captureVideo;
    if (folderCapture && !capture_.begin(options_.capturePath, error)) {
        shutdown();
        return false;
    }
    // Set last, so shutdown releases anything only after a complete start.
    started_ = true;
    return true;
}

namespace {

// Measured on the steady clock, so changes to the system clock do not disturb load time or
// progress.
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Frames a fixed clock plays from `start` up to, not including, `end`: the frames at
// start + k x 20/fps ticks below end.
int64_t framesBetween(int64_t start, int64_t end, int fps) {
    // The product is computed in __int128 so it cannot overflow. The cap keeps the multiplication
    // by kAudioRate in beginOutputs within int64. For example, start 0, end 10 and fps 30 give
    // (300 + 19) / 20 = 15 frames, at 0, 0.67, … 9.33 ticks.
    if (end <= start) return 0;
    const __int128 frames = (__int128(end - start) * fps + 19) / 20;
    return frames > INT64_MAX / kAudioRate ? INT64_MAX / kAudioRate : int64_t(frames);
}

// "6:00.0" for a length in seconds.
std::string lengthText(double seconds) {
    char text[32];
    // For example, 361.5 seconds gives 6 minutes and 1.5 seconds; %04.1f pads that to "01.5", so
    // the text is "6:01.5".
    std::snprintf(text, sizeof text, "%d:%04.1f", int(seconds) / 60,
                  seconds - double(int(seconds) / 60 * 60));
    return text;
}

} // namespace

int Application::run(FrameSource& source) {
    // run does nothing without a successful start.
    if (!started_) return 1;
    std::string error;
    const bool folderCapture = !options_.capturePath.empty() && !options_.captureVideo;
    if (folderCapture) {
        // The loader presents a progress figure after each resource; keep those too.
        drawing_.setBeforePresent([this] {
            std::string captureError;
            if (!capture_.writeLoading(drawing_.device(), captureError))
                std::fprintf(stderr, "demo: %s\n", captureError.c_str());
        });
    }
    const double loadStart = steadySeconds();
    // A source without a load function counts as loaded.
    const bool loaded = !source.load || source.load(error);
    loadSeconds_ = steadySeconds() - loadStart;
    drawing_.setBeforePresent(nullptr);
    if (!loaded) {
        std::fprintf(stderr, "demo: %s\n", error.empty() ? "loading failed" : error.c_str());
        return 1;
    }
    if (source.startAt) {
        // Timed as the first frame will be: a capture's frame clock at its tick.
        if (fixedClock())
            setFrameClockMilliseconds(uint32_t(std::llround(options_.startTick * 50.0)));
        source.startAt(clock_.frameTime());
    }
    int status = 0;
    // On failure beginOutputs leaves status at 1. The outputs are not finished then; only shutdown
    // runs.
    if (fixedClock() && !beginOutputs(source, status)) {
        shutdown();
        return status;
    }
    // Started after loading and output setup, so the time they take is not counted into the first
    // frame.
    clock_.start(systemMilliseconds());
    for (;;) {
        // Paused, the picture stands: nothing is drawn until something changes it.
        const bool idle = paused_ && !redraw_;
        // While paused with nothing to redraw, it waits up to kPausedWaitMs for an event instead
        // of spinning; otherwise it takes an event without waiting.
        WindowEvent event = idle ? window_.waitEvent(kPausedWaitMs) : window_.takeEvent();
        if (event == WindowEvent::Quit) break;
        if (event != WindowEvent::None) {
            if (options_.author) steer(event, source);
            if (event == WindowEvent::Exposed) redraw_ = true;
            // Every pending event is handled before the next frame, because frames run only when
            // the queue gives None.
            continue;
        }
        if (options_.watch) reloadChangedFiles(source);
        // Checked again after steering and reloading, which may have set redraw_.
        if (paused_ && !redraw_) continue;
        redraw_ = false;
        // A false return ends the loop: the end tick was reached, a stop was asked for, or a write
        // failed. status carries the exit code.
        if (!frameTick(source, status)) break;
    }
    // Only runs that went through beginOutputs have outputs to finish.
    if (fixedClock()) {
        clearFrameClock();
        finishOutputs(status);
    }
    shutdown();
    return status;
}

bool Application::beginOutputs(FrameSource& source, int& status) {
    // Starts at 1, so every early return reports failure.
    status = 1;
    // -1 means no end tick. A --to tick wins when the script has no exit tick or when --to is
    // earlier: exit 3000 with toTick 2000 gives 2000.
    const int32_t exitTick = source.exitTick ? source.exitTick() : -1;
    endTick_ = exitTick;
    if (options_.toTick >= 0 && (endTick_ < 0 || options_.toTick < endTick_))
        endTick_ = options_.toTick;
    totalFrames_ = endTick_ < 0 ? 0 : framesBetween(options_.startTick, endTick_, options_.fps);
    // The run's length in seconds, totalFrames_ / fps, times kAudioRate, rounded to the nearest
    // sample frame.
    const int64_t soundFrames = (totalFrames_ * kAudioRate + options_.fps / 2) / options_.fps;
    std::string error;
    // A video or a benchmark needs a known end. This is checked before anything is opened.
    if ((options_.captureVideo || options_.bench) && endTick_ < 0) {
        std::fprintf(stderr, "demo: %s has no end: the script has no exit tick; give --to TICK\n",
                     options_.bench ? "the benchmark" : options_.capturePath.c_str());
        return false;
    }
    if (options_.captureVideo) {
        VideoSettings settings;
        videoContainerFor(options_.capturePath, settings.container);
        settings.outputPath = options_.capturePath;
        settings.width = options_.screenWidth;
        settings.height = options_.screenHeight;
        settings.fps = options_.fps;
        settings.crf = options_.crf;
        if (!video_.begin(settings, source.renderSound, options_.startTick, soundFrames, error)) {
            std::fprintf(stderr, "demo: %s\n", error.c_str());
            return false;
        }
    } else if (!options_.capturePath.empty() && source.renderSound) {
        const std::string soundPath =
            (std::filesystem::path(options_.capturePath) / "audio.wav").string();
        if (endTick_ < 0)
            std::fprintf(stderr,
                         "demo: no audio.wav: the capture has no end tick (give --to TICK)\n");
        else if (!writeSoundTrack(soundPath, source.renderSound, options_.startTick, soundFrames,
                                  error)) {
            std::fprintf(stderr, "demo: %s\n", error.c_str());
            return false;
        }
    }
    progress_.begin(options_.bench ? "bench" : "capture", totalFrames_, steadySeconds());
    if (options_.bench) {
        // Without sampling the figures stay, only the split of the own work is unknown.
        if (!startZoneSampling(4000, error))
            std::fprintf(stderr, "demo: no split of the own work: %s\n", error.c_str());
        bench_.begin(size_t(totalFrames_), drawing_.profiling(), source.allocationCount,
                     source.ownAllocationCount);
    }
    status = 0;
    return true;
}

// Fills the run's figures and prints the summary in every case. It returns false only when a
// frame-times file was asked for and could not be written.
bool Application::printBenchSummary() {
    BenchRun run;
    bench_.end(run);
    stopZoneSampling();
    run.loadSeconds = loadSeconds_;
    run.width = options_.screenWidth;
    run.height = options_.screenHeight;
    run.fps = options_.fps;
    run.fromTick = options_.startTick;
    run.toTick = int32_t(endTick_);
    run.renderer = drawing_.rendererName();
    run.device = decision_.reason;
    std::string error;
    if (!options_.frameTimesPath.empty() && !writeFrameTimes(options_.frameTimesPath, run, error))
        std::fprintf(stderr, "demo: %s\n", error.c_str());
    // error stays empty unless writeFrameTimes failed, so this is true when no path was given.
    const bool framesWritten = error.empty();
    const BenchSummary summary = summarizeBench(run);
    const std::string text =
        options_.benchJson ? formatBenchJson(summary) + "\n" : formatBenchText(summary);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return framesWritten;
}

void Application::finishOutputs(int& status) {
    progress_.end(framesDone_, steadySeconds());
    // The summary is printed only after a successful run; a failed summary turns the status into
    // 1.
    if (options_.bench && status == 0 && !printBenchSummary()) status = 1;
    // Only a video needs finishing; a folder capture has already written each frame.
    if (!options_.captureVideo) return;
    std::string error;
    if (!video_.finish(error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        status = 1;
        return;
    }
    // The written file is reported only when the whole run succeeded.
    if (status != 0) return;
    std::error_code ec;
    const std::filesystem::path written = std::filesystem::absolute(options_.capturePath, ec);
    std::fprintf(stderr, "demo: wrote %s (%lld frames, %s%s)\n",
                 (ec ? options_.capturePath : written.string()).c_str(), (long long)framesDone_,
                 lengthText(double(framesDone_) / options_.fps).c_str(),
                 video_.hasSound() ? ", with sound" : ", no sound");
}

bool Application::frameTick(FrameSource& source, int& status) {
    double time = clock_.frameTime();
    if (options_.toTick >= 0 && time >= options_.toTick) return false;
    if (fixedClock() && endTick_ >= 0 && time >= endTick_) return false;
    if (options_.bench) bench_.frameStarted();
    // The frame clock in milliseconds of show: 50 per tick.
    if (fixedClock()) setFrameClockMilliseconds(uint32_t(int64_t(std::llround(time * 50))));
    // While paused, frames are played and kept with keepPausedPicture until pictureStands_ holds.
    // After that, showPausedPicture replaces playFrame.
    if (paused_ && pictureStands_)
        showPausedPicture();
    else if (source.playFrame)
        source.playFrame(time);
    if (paused_ && !pictureStands_) keepPausedPicture();
    // A requested stop ends the run with its status after the frame has played but before it is
    // written or presented.
    if (stopStatus_ >= 0) {
        status = stopStatus_;
        return false;
    }
    if (options_.author) drawAuthorOverlay(time);
    // A fixed clock steps one frame at fps. A live clock follows system time unless paused, so the
    // paused time stands still.
    if (fixedClock())
        clock_.advanceFrame(options_.fps);
    else if (!paused_)
        clock_.advance(systemMilliseconds());
    // The frame is captured before beforePresent and present run.
    if (!writeFrame(time, status)) return false;
    if (beforePresent) beforePresent(time);
    device().present();
    if (options_.bench) {
        // Each frame waits until it is drawn, as a display would show it.
        device().finish();
        bench_.frameEnded();
    }
    // Only fixed-clock frames count toward progress and framesDone_, which finishOutputs reports.
    if (fixedClock()) {
        ++framesDone_;
        progress_.update(framesDone_, steadySeconds());
    }
    return true;
}

// Writes to the video if one is open, else to the capture folder if a path is given, else nothing.
// A failure prints the error and sets status to 1.
bool Application::writeFrame(double time, int& status) {
    std::string error;
    bool written = true;
    GraphicsDevice& device = drawing_.device();
    if (options_.captureVideo)
        written = video_.write(device, error);
    else if (!options_.capturePath.empty())
        written = capture_.write(device, time, error);
    if (written) return true;
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    status = 1;
    return false;
}

// Releases in the reverse order of start: font, paused picture, batches, device, window.
// pausedPicture_ is zeroed and started_ cleared, so a second call does nothing.
void Application::shutdown() {
    if (!started_) return;
    overlayFont_.reset();
    drawing_.device().releaseSurface(pausedPicture_);
    pausedPicture_ = 0;
    triangleBatch_.release(drawing_.device());
    lineBatch_.release(drawing_.device());
    drawing_.release();
    window_.close();
    started_ = false;
}
