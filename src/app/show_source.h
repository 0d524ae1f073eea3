// How the program plays its show through the Application: what each Demo of a LiveShow
// is given before it loads, and the frame source the main loop plays.
#pragma once

#include "app/application.h"
#include "app/live_show.h"

#include <functional>

class AudioLayer;

// Gives `demo` the Application's device, batches, sizes and depth format, the sound layer
// and the way the show sounds (silent in captures, benchmarks and headless runs), the frame
// rate a late start catches up at, and how a failure inside a frame ends the run:
// `endProcess`, or in a capture or benchmark the run's own ending.
void wireDemo(Demo& demo, Application& app, AudioLayer& audio,
              std::function<void(int status)> endProcess);

// Plays `show`: its load, frames, exit tick and sound track; with --author also its
// reloads and the held sound of a pause.
FrameSource showFrameSource(LiveShow& show, Application& app, AudioLayer& audio);
