// Start-up, the main loop and shutdown: the window, the graphics device with its fixed
// states, the two vertex batches and the demo clock.
//
// What is played comes through a FrameSource, so the timeline player plugs in with a few
// lines in main.cpp:
//   FrameSource source;
//   source.load = [&](std::string& error) { return demo.load(error); };
//   source.playFrame = [&](double time) { demo.playFrame(time); };
//   return app.run(source);
#pragma once

#include "app/author_mode.h"
#include "app/bench_report.h"
#include "app/capture.h"
#include "app/clock.h"
#include "app/command_line.h"
#include "app/drawing_device.h"
#include "app/progress.h"
#include "app/video_capture.h"
#include "backend/vertex_batch.h"
#include "window/window.h"

#include <functional>
#include <memory>
#include <string>

class LoaderFont;

inline constexpr const char* kWindowTitle = "qx00300000000000000000000r215";

struct FrameSource {
    // Loads everything before the first frame; false with `error` set ends the run.
    std::function<bool(std::string& error)> load;
    // Plays one frame at `time` ticks (begin scene ... end scene; not presented).
    std::function<void(double time)> playFrame;
    // The script's exit tick, or -1 when it has none; read after loading. A capture or
    // benchmark ends there (or at --to) with status 0.
    std::function<int32_t()> exitTick;
    // The show's sound for a capture; a capture without one has no sound.
    SoundRenderer renderSound;
    // Before a show's first frame, which plays at `tick` (after the load, and after each
    // reload): the show catches up on the frames before it. Not show time.
    std::function<void(double tick)> startAt;
    // An author's seek or reload: replaces the show by a fresh load, of the script read
    // again from its file when `rereadScript`; the clock then puts it at the tick wanted.
    // False with `error` when the load failed and the show before it plays on.
    std::function<bool(bool rereadScript, std::string& error)> reload;
    // --watch: true when the script or a production file changed since the last call.
    std::function<bool()> filesChanged;
    // An author's pause: the sound is held (true) or goes on (false).
    std::function<void(bool held)> holdSound;
    // The program's count of allocations so far, for a benchmark; none: not counted.
    std::function<uint64_t()> allocationCount;
    std::function<uint64_t()> ownAllocationCount; // outside device calls
};

class Application {
public:
    explicit Application(const LaunchOptions& options);
    ~Application();

    // Opens the window and creates the device and the batches. On failure `error` is one
    // line saying what is missing and what to do; the exit status is then 1.
    bool start(std::string& error);
    // Loads, runs the main loop until Escape, the window's closing or the --to tick, and
    // shuts down. Returns the exit status.
    int run(FrameSource& source);
    // Ends a capture or benchmark after the current frame with `status`, which is
    // returned by `run`; that frame is not written. For failures inside a frame.
    void requestStop(int status) { stopStatus_ = status; }

    const LaunchOptions& options() const { return options_; }
    Window& window() { return window_; }
    // The device to draw with; a benchmark's marks where its time goes.
    GraphicsDevice& device() { return drawing_.device(); }
    // Which device draws and why.
    const DeviceDecision& deviceDecision() const { return decision_; }
    VertexBatch& triangleBatch() { return triangleBatch_; }
    VertexBatch& lineBatch() { return lineBatch_; }
    // The depth format of the back buffer; render-target pictures use it too.
    PixelFormat depthFormat() { return drawing_.device().depthFormat(); }
    DemoClock& clock() { return clock_; }

    // Called with each frame's tick just before the frame is presented, while the back
    // buffer holds it (how tests look at what the loop shows); empty: nothing.
    std::function<void(double time)> beforePresent;

private:
    bool fixedClock() const { return runsOnFixedClock(options_); }
    // Before the first frame: the end tick, the sound track, the video encoder and the
    // progress line. False with `status` set when the run cannot go on.
    bool beginOutputs(FrameSource& source, int& status);
    // After the last frame: the video file is finished, the progress line closed and a
    // benchmark's summary printed.
    void finishOutputs(int& status);
    bool printBenchSummary(); // false when the frame times could not be written
    // One pass of the loop: false when the run has reached its end tick or failed.
    bool frameTick(FrameSource& source, int& status);
    bool writeFrame(double time, int& status);
    void shutdown();
    // --author: what a key does, and the lines drawn over the frame.
    void steer(WindowEvent event, FrameSource& source);
    void restartShow(FrameSource& source, bool rereadScript, double tick);
    void drawAuthorOverlay(double time);
    // Paused, the show's picture (without the overlay) is kept after it is drawn and shown
    // again in place of a new frame, until the pause ends or a seek or reload replaces it.
    void keepPausedPicture();
    void showPausedPicture();
    // --watch: at most once a second, a reload when files have changed.
    void reloadChangedFiles(FrameSource& source);

    LaunchOptions options_;
    Window window_;
    DeviceDecision decision_;
    DrawingDevice drawing_;
    VertexBatch triangleBatch_, lineBatch_;
    DemoClock clock_;
    FrameCapture capture_;
    VideoCapture video_;
    BenchRecorder bench_;
    double loadSeconds_ = 0;
    ProgressReporter progress_{stderr, ProgressReporter::standardErrorIsTerminal()};
    int64_t endTick_ = -1;    // fixed-clock runs: the first tick not played; -1 none
    int64_t totalFrames_ = 0; // fixed-clock runs: frames from the start to endTick_
    int64_t framesDone_ = 0;
    int stopStatus_ = -1;
    bool started_ = false;
    // --author only.
    std::unique_ptr<LoaderFont> overlayFont_;
    FrameRateMeter frameRate_;
    std::string loadMessage_; // the last failed reload's error, shown until one succeeds
    double lastWatch_ = 0;    // steady seconds of the last look for changed files
    bool paused_ = false;
    bool redraw_ = false; // paused: the picture must be shown again (a key, an exposed window)
    bool pictureStands_ = false; // paused: pausedPicture_ holds the show's picture
    SurfaceId pausedPicture_ = 0;
    bool showStatus_ = false;
};

// How long a paused show waits for an event before it looks for changed files again.
inline constexpr int kPausedWaitMs = 250;

// The states the program relies on from the start: no culling, depth test on, and stage 0
// modulating the texture by the diffuse colour with linear filters. Then both batches
// get room for kBatchCapacity vertices and are created, triangles first.
void initDeviceStates(GraphicsDevice& device, VertexBatch& triangleBatch, VertexBatch& lineBatch);
