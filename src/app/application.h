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

#include "app/capture.h"
#include "app/clock.h"
#include "app/command_line.h"
#include "backend/vertex_batch.h"
#include "platform/gl_device.h"
#include "platform/window.h"

#include <functional>
#include <string>

inline constexpr const char* kWindowTitle = "qx00300000000000000000000r215";

struct FrameSource {
    // Loads everything before the first frame; false with `error` set ends the run.
    std::function<bool(std::string& error)> load;
    // Plays one frame at `time` ticks (begin scene ... end scene; not presented).
    std::function<void(double time)> playFrame;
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

    const LaunchOptions& options() const { return options_; }
    Window& window() { return window_; }
    GraphicsDevice& device() { return device_; }
    VertexBatch& triangleBatch() { return triangleBatch_; }
    VertexBatch& lineBatch() { return lineBatch_; }
    // The depth format of the back buffer; render-target pictures use it too.
    PixelFormat depthFormat() { return device_.depthFormat(); }
    DemoClock& clock() { return clock_; }

private:
    // One pass of the loop: false when the run has reached its end tick or failed.
    bool frameTick(FrameSource& source, int& status);
    void shutdown();

    LaunchOptions options_;
    Window window_;
    OpenGLDevice device_;
    VertexBatch triangleBatch_, lineBatch_;
    DemoClock clock_;
    FrameCapture capture_;
    bool started_ = false;
};

// The states the program relies on from the start: no culling, depth test on, and stage 0
// modulating the texture by the diffuse colour with linear filters. Then both batches
// get room for kBatchCapacity vertices and are created, triangles first.
void initDeviceStates(GraphicsDevice& device, VertexBatch& triangleBatch, VertexBatch& lineBatch);
