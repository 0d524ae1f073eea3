#include "app/command_line.h"

#include "video/video_encoder.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <vector>

namespace {

bool parseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end || v < -2147483647L - 1 || v > 2147483647L) return false;
    value = static_cast<int>(v);
    return true;
}

// Reads "%d %d %d %s %d" from the positional words joined by blanks.
void readPositional(const std::string& line, LaunchOptions& options) {
    int width = options.screenWidth, height = options.screenHeight, depth = options.colorDepth;
    int start = options.startTick;
    char mode[256] = "";
    std::sscanf(line.c_str(), "%d %d %d %255s %d", &width, &height, &depth, mode, &start);
    options.screenWidth = width;
    options.screenHeight = height;
    options.colorDepth = depth;
    if (strcasecmp(mode, "window") == 0) options.fullScreen = false;
    options.startTick = start;
}

// What follows from the options together: the kind of capture, headless runs, and the
// pairs that make no sense.
bool checkCombination(LaunchOptions& options, std::string& error) {
    VideoContainer container{};
    options.captureVideo =
        !options.capturePath.empty() && videoContainerFor(options.capturePath, container);
    if (options.check && (options.bench || !options.capturePath.empty())) {
        error = "--check loads the production without playing it; it does not go with "
                "--capture or --bench";
        return false;
    }
    if (options.author &&
        (options.check || options.bench || options.headless || !options.capturePath.empty())) {
        error = "--author steers a show in a window; it does not go with --headless, "
                "--capture, --bench or --check";
        return false;
    }
    if (options.watch && !options.author) {
        error = "--watch reloads an author's show; give --author with it";
        return false;
    }
    if (options.bench && !options.capturePath.empty()) {
        error = "--bench renders without writing frames; it does not go with --capture";
        return false;
    }
    if (!options.frameTimesPath.empty() && !options.bench) {
        error = "--frame-times is written by a benchmark; give --bench with it";
        return false;
    }
    if (options.crf >= 0) {
        if (!options.captureVideo) {
            error = "--crf applies to a video capture (--capture FILE.mp4, .mkv or .webm)";
            return false;
        }
        if (!crfInRange(container, options.crf)) {
            error = "--crf " + std::to_string(options.crf) + " is out of range for " +
                    options.capturePath;
            return false;
        }
    }
    if (options.bench || (!options.capturePath.empty() && options.fullScreen))
        options.headless = true;
    return true;
}

} // namespace

bool parseCommandLine(int argc, char** argv, LaunchOptions& options, std::string& error) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word.rfind("--", 0) != 0) {
            line += (line.empty() ? "" : " ") + word;
            continue;
        }
        std::string name = word, value;
        bool hasValue = false;
        if (auto eq = word.find('='); eq != std::string::npos) {
            name = word.substr(0, eq);
            value = word.substr(eq + 1);
            hasValue = true;
        }
        auto takeValue = [&]() {
            if (hasValue) return true;
            if (i + 1 >= argc) {
                error = "the option " + name + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        auto noValue = [&]() {
            if (hasValue) error = "the option " + name + " takes no value";
            return !hasValue;
        };
        if (name == "--help") {
            if (!noValue()) return false;
            options.help = true;
        } else if (name == "--headless") {
            if (!noValue()) return false;
            options.headless = true;
        } else if (name == "--check") {
            if (!noValue()) return false;
            options.check = true;
        } else if (name == "--author" || name == "--watch") {
            if (!noValue()) return false;
            (name == "--author" ? options.author : options.watch) = true;
        } else if (name == "--mute") {
            if (!noValue()) return false;
            options.mute = true;
        } else if (name == "--capture" || name == "--script" || name == "--data" ||
                   name == "--frame-times") {
            if (!takeValue()) return false;
            if (value.empty()) {
                error = "the option " + name + " needs a value";
                return false;
            }
            (name == "--capture"       ? options.capturePath
             : name == "--script"      ? options.scriptFile
             : name == "--frame-times" ? options.frameTimesPath
                                       : options.dataDir) = value;
        } else if (name == "--fps") {
            if (!takeValue()) return false;
            if (!parseInt(value, options.fps) || options.fps <= 0) {
                error = "--fps needs a whole number of frames per second above 0, not \"" + value +
                        "\"";
                return false;
            }
        } else if (name == "--bench" || name == "--bench-json") {
            if (!noValue()) return false;
            options.bench = true;
            if (name == "--bench-json") options.benchJson = true;
        } else if (name == "--device") {
            if (!takeValue()) return false;
            if (value == "auto")
                options.device = DeviceChoice::Auto;
            else if (value == "gl")
                options.device = DeviceChoice::OpenGL;
            else if (value == "cpu")
                options.device = DeviceChoice::Cpu;
            else {
                error = "--device needs auto, gl or cpu, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--crf") {
            if (!takeValue()) return false;
            if (!parseInt(value, options.crf) || options.crf < 0) {
                error = "--crf needs a whole number of 0 or more, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--to") {
            if (!takeValue()) return false;
            if (!parseInt(value, options.toTick) || options.toTick < 0) {
                error = "--to needs a tick of 0 or more, not \"" + value + "\"";
                return false;
            }
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    readPositional(line, options);
    return checkCombination(options, error);
}

bool runsOnFixedClock(const LaunchOptions& options) {
    return !options.capturePath.empty() || options.bench;
}

const char* usageText() {
    return "usage: demo [width height depth mode start-tick] [options]\n"
           "  width height   picture size in pixels (640 480)\n"
           "  depth          full screen colour depth: 32, anything else gives 16 bits (32)\n"
           "  mode           \"window\" plays in a window, any other word full screen\n"
           "  start-tick     where to start, in ticks of 1/20 second (0)\n"
           "options:\n"
           "  --help         show this text\n"
           "  --headless     play without a display (no window is shown)\n"
           "  --mute         play without sound\n"
           "  --capture FILE write the show as a video file with its sound: FILE ends in\n"
           "                 .mp4 or .mkv (H.264) or .webm (VP9); needs Debian's ffmpeg\n"
           "  --capture DIR  write every frame into DIR as a numbered PNG, the sound as\n"
           "                 DIR/audio.wav\n"
           "                 A capture runs headless unless \"window\" is given; its clock\n"
           "                 advances by 20/FPS ticks per frame instead of following time,\n"
           "                 and it ends with status 0 at the script's exit tick or --to\n"
           "  --fps N        frames per second of a capture or benchmark (60)\n"
           "  --crf N        video quality, lower is better (H.264: 0-51, 19; VP9: 0-63, 31)\n"
           "  --bench        render headless as fast as possible, write nothing, and print\n"
           "                 frame times, where the time went and allocations per frame\n"
           "  --bench-json   the same, printed as JSON\n"
           "  --frame-times FILE  with --bench: each frame's tick, time and device wait in\n"
           "                 milliseconds into FILE, one line a frame\n"
           "  --to TICK      end the run at this tick with status 0\n"
           "  --device D     the graphics device: gl (OpenGL), cpu (our own rasteriser) or\n"
           "                 auto: cpu where OpenGL renders in software or is missing (auto)\n"
           "  --script FILE  play this script instead of the built-in one\n"
           "  --check        load the script and every file it names without a window or\n"
           "                 sound, print every error and warning, one line each; status 1\n"
           "                 when there is an error, else 0\n"
           "  --data DIR     folder the production's files are read from\n"
           "  --author       steer the show: Space pauses, Left/Right seek 5 s (Shift 1 s),\n"
           "                 Page Up/Down 30 s, Home goes to the start, R reloads the script\n"
           "                 and its files, T shows the tick, time and frames per second\n"
           "  --watch        with --author: a change to the script or to a file of the\n"
           "                 production folder reloads the show as R does\n";
}
