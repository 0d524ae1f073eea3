// The built-in show played through the Application as the program plays it, headless on
// the CPU device at a small size, with the pixels of the frames it presents at chosen
// ticks.
#pragma once

#include "app/application.h"
#include "app/capture.h"
#include "app/live_show.h"
#include "app/show_source.h"
#include "script/music.h"
#include "script/production_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

using Pixels = std::vector<uint32_t>;

inline LaunchOptions smallCpuShow() {
    LaunchOptions options;
    options.headless = true;
    options.device = DeviceChoice::Cpu;
    options.screenWidth = 160;
    options.screenHeight = 120;
    return options;
}

inline Pixels backBufferPixels(GraphicsDevice& device) {
    int width = 0, height = 0;
    Pixels pixels;
    EXPECT_TRUE(readSurfacePixels(device, device.backBuffer(), width, height, pixels));
    return pixels;
}

// Runs the show with `options` (the working directory must be the production folder).
// `onFrame` sees each frame's tick just before it is presented. Returns the run's status.
inline int runShow(const LaunchOptions& options,
                   const std::function<void(Application&, double)>& onFrame) {
    Application app(options);
    std::string error;
    EXPECT_TRUE(app.start(error)) << error;
    AudioLayer audio;
    LiveShow show(
        [&](Demo& demo) {
            wireDemo(demo, app, audio,
                     [](int status) { ADD_FAILURE() << "ended with " << status; });
        },
        "", "built-in script");
    show.setScript(builtinScriptText());
    FrameSource source = showFrameSource(show, app, audio);
    source.renderSound = nullptr; // the pictures are what is compared
    app.beforePresent = [&](double time) { onFrame(app, time); };
    return app.run(source);
}

// A run on a capture's fixed clock at `fps` from `start` up to, not including, `to`: the
// frames at `keep` ticks. (A benchmark's run: the same frames, without writing files.)
inline std::map<double, Pixels> framesOnFixedClock(int fps, int start, int to,
                                                   const std::set<double>& keep) {
    LaunchOptions options = smallCpuShow();
    options.fps = fps;
    options.startTick = start;
    options.toTick = to;
    options.bench = true;
    std::map<double, Pixels> frames;
    runShow(options, [&](Application& app, double time) {
        if (keep.count(time)) frames[time] = backBufferPixels(app.device());
    });
    return frames;
}
