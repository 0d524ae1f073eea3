// The program's command line: "width height depth mode start-tick", read the way
// sscanf reads "%d %d %d %s %d", plus options of our own that start with "--".
#pragma once

#include <string>

struct LaunchOptions {
    int screenWidth = 640, screenHeight = 480, colorDepth = 32;
    bool fullScreen = true;
    int startTick = 0;
    bool headless = false, mute = false;
    std::string captureDir;
    int fps = 60;
    int toTick = -1; // none
    std::string scriptFile, dataDir;
    bool help = false;
};

// Options may stand anywhere; they are taken out before the positional words are read.
// Positional reading stops at the first word that does not fit its field; every field not
// read keeps its default. The mode word "window", in any case, selects a window.
// False with `error` set for an unknown option or a missing or bad option value.
bool parseCommandLine(int argc, char** argv, LaunchOptions& options, std::string& error);

// The help text, ending in a newline.
const char* usageText();
