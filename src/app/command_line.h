// The program's command line: "width height depth mode start-tick", read the way
// sscanf reads "%d %d %d %s %d", plus options of our own that start with "--", each
// defined once, in one table that both parses them and prints the help.
#pragma once

#include "sound/audio_output.h"

#include <string>

// Which graphics device draws: OpenGL, our CPU rasteriser, or chosen at start (the CPU
// rasteriser where OpenGL is a software renderer or cannot be had, OpenGL otherwise).
enum class DeviceChoice { Auto, OpenGL, Cpu };

struct LaunchOptions {
    int screenWidth = 640, screenHeight = 480, colorDepth = 32;
    bool fullScreen = true;
    int startTick = 0;
    bool headless = false, mute = false;
    // A folder of PNG frames, or a video file when it ends in .mp4, .mkv or .webm.
    std::string capturePath;
    bool captureVideo = false;
    int fps = 60;
    int crf = -1;    // video quality; -1: the codec's default
    int toTick = -1; // none
    bool bench = false, benchJson = false;
    std::string frameTimesPath; // --bench: each frame's tick and times go here
    bool check = false;  // load everything without a window or sound, report, and end
    bool author = false; // keys pause, seek and reload the show; a status line on T
    bool watch = false;  // --author: a changed file reloads the show as R does
    std::string scriptFile, dataDir;
    DeviceChoice device = DeviceChoice::Auto;
    bool help = false;
};

// Options may stand anywhere; they are taken out before the positional words are read.
// Positional reading stops at the first word that does not fit its field; every field not
// read keeps its default. The mode word "window", in any case, selects a window.
// A capture runs headless unless a window is asked for; a benchmark always does.
// False with `error` set for an unknown option, a missing or bad option value, or options
// that do not go together.
bool parseCommandLine(int argc, char** argv, LaunchOptions& options, std::string& error);

// Captures and benchmarks run on a fixed clock of 20/fps ticks per frame, not in real time.
bool runsOnFixedClock(const LaunchOptions& options);

// Where the sound goes: the silent sink for a run without a display or on the fixed clock,
// the silent sink with a display for --mute, else the sound device.
AudioMode audioModeFor(const LaunchOptions& options);

// The help text, ending in a newline.
const char* usageText();
