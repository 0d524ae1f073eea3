// The production loaded on the blank device, as main() loads it on the OpenGL one: a
// 640x480 display, both batches, the built-in script and the generated production folder.
#pragma once

#include "backend/vertex_batch.h"
#include "device/null_device.h"
#include "script/demo.h"
#include "script/music.h"

#include <memory>
#include <string>

struct BlankDemo {
    NullDevice device{640, 480};
    VertexBatch triangles;
    VertexBatch lines;
    AudioLayer audio; // before the demo: it outlives every Music the demo makes
    Demo demo;
    int exits = 0; // times the demo asked to end the process

    BlankDemo();
    // Enters the production folder and loads; false with `error` when the folder is
    // missing or something in it cannot be loaded.
    bool load(std::string& error);
};

// The folder the build writes the production into.
const char* productionFolder();

// The built-in script's exit tick.
inline constexpr int kShowEndTick = 7200;

// One BlankDemo loaded and played through once for the whole run, or null with `error` when it cannot be.
BlankDemo* sharedDemo(std::string& error);
