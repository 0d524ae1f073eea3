/*
 * Parses the command line in one pass. Each word starting with "--" is looked up in the kOptions
 * table and applied at once, while all other words are joined and read afterwards as the
 * positional fields. checkCombination then rejects options that do not go together and derives
 * captureVideo and headless. The same table also builds the help text, so each option's parsing
 * and its help live in one row. runsOnFixedClock and audioModeFor read the finished options.
 */
#include "app/command_line.h"

#include "video/video_encoder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

namespace {

bool parseInt(const std::string& text, int& value) {
    // An empty string is refused first, because strtol would leave `end` on the terminator and
    // report 0.
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // Trailing characters, or a value outside -2147483648..2147483647, fail and leave `value`
    // untouched.
    if (*end || v < -2147483647L - 1 || v > 2147483647L) return false;
    value = static_cast<int>(v);
    return true;
}

// What an option does to the options; `value` is empty for an option that takes none.
// False with `error` set when the value does not fit.
using ApplyOption = bool (*)(const std::string& value, LaunchOptions& options, std::string& error);

// One option of the command line, as the parser takes it and the help shows it.
struct OptionRow {
    const char* name;  // e.g. "--fps"
    const char* value; // what its value is called in the help, e.g. "N"; null: it takes none
    const char* help;  // the help after the name, its further lines indented to line up
    ApplyOption apply; // null: one more help entry for the option of the row above
};

// A path-like value that must not be empty.
bool nonEmpty(const char* name, const std::string& value, std::string& error) {
    // Sets `error` only on failure. The option lambdas store the value before calling this, so an
    // empty value is assigned and then reported.
    if (value.empty()) error = std::string("the option ") + name + " needs a value";
    return !value.empty();
}

bool applyFps(const std::string& value, LaunchOptions& o, std::string& error) {
    if (parseInt(value, o.fps) && o.fps > 0) return true;
    error = "--fps needs a whole number of frames per second above 0, not \"" + value + "\"";
    return false;
}

bool applyCrf(const std::string& value, LaunchOptions& o, std::string& error) {
    if (parseInt(value, o.crf) && o.crf >= 0) return true;
    error = "--crf needs a whole number of 0 or more, not \"" + value + "\"";
    return false;
}

bool applyTo(const std::string& value, LaunchOptions& o, std::string& error) {
    if (parseInt(value, o.toTick) && o.toTick >= 0) return true;
    error = "--to needs a tick of 0 or more, not \"" + value + "\"";
    return false;
}

bool applyDevice(const std::string& value, LaunchOptions& o, std::string& error) {
    // Only these exact lower-case words are accepted.
    if (value == "auto")
        o.device = DeviceChoice::Auto;
    else if (value == "gl")
        o.device = DeviceChoice::OpenGL;
    else if (value == "cpu")
        o.device = DeviceChoice::Cpu;
    else {
        error = "--device needs auto, gl or cpu, not \"" + value + "\"";
        return false;
    }
    return true;
}

// Every option, in the order the help lists them.
const OptionRow kOptions[] = {
    {"--help", nullptr, "show this text",
     [](const std::string&, LaunchOptions& o, std::string&) { return o.help = true; }},
    {"--headless", nullptr, "play without a display (no window is shown)",
     [](const std::string&, LaunchOptions& o, std::string&) { return o.headless = true; }},
    {"--mute", nullptr, "play without sound",
     [](const std::string&, LaunchOptions& o, std::string&) { return o.mute = true; }},
    {"--capture", "FILE",
     "write the show as a video file with its sound: FILE ends in\n"
     ".mp4 or .mkv (H.264) or .webm (VP9); needs Debian's ffmpeg",
     [](const std::string& value, LaunchOptions& o, std::string& error) {
         o.capturePath = value;
         return nonEmpty("--capture", value, error);
     }},
    {"--capture", "DIR",
     "write every frame into DIR as a numbered PNG, the sound as\n"
     "DIR/audio.wav\n"
     "A capture runs headless unless \"window\" is given; its clock\n"
     "advances by 20/FPS ticks per frame instead of following time,\n"
     "and it ends with status 0 at the script's exit tick or --to",
     nullptr},
    {"--fps", "N", "frames per second of a capture or benchmark (60)", applyFps},
    {"--crf", "N", "video quality, lower is better (H.264: 0-51, 19; VP9: 0-63, 31)", applyCrf},
    {"--bench", nullptr,
     "render headless as fast as possible, write nothing, and print\n"
     "frame times, where the time went and allocations per frame",
     [](const std::string&, LaunchOptions& o, std::string&) { return o.bench = true; }},
    {"--bench-json", nullptr, "the same, printed as JSON",
     [](const std::string&, LaunchOptions& o, std::string&) {
         // The chained assignment sets both flags and yields true, so --bench-json also turns on
         // --bench.
         return o.bench = o.benchJson = true;
     }},
    {"--frame-times", "FILE",
     "with --bench: each frame's tick, time and device wait in\n"
     "milliseconds into FILE, one line a frame",
     [](const std::string& value, LaunchOptions& o, std::string& error) {
         o.frameTimesPath = value;
         return nonEmpty("--frame-times", value, error);
     }},
    {"--to", "TICK", "end the run at this tick with status 0", applyTo},
    {"--device", "D",
     "the graphics device: gl (OpenGL), cpu (our own rasteriser) or\n"
     "auto: cpu where OpenGL renders in software or is missing (auto)",
     applyDevice},
    {"--script", "FILE", "play this script instead of the built-in one",
     [](const std::string& value, LaunchOptions& o, std::string& error) {
         o.scriptFile = value;
         return nonEmpty("--script", value, error);
     }},
    {"--check", nullptr,
     "load the script and every file it names without a window or\n"
     "sound, print every error and warning, one line each; status 1\n"
     "when there is an error, else 0",
     [](const std::string&, LaunchOptions& o, std::string&) { return o.check = true; }},
    {"--data", "DIR", "folder the production's files are read from",
     [](const std::string& value, LaunchOptions& o, std::string& error) {
         o.dataDir = value;
         return nonEmpty("--data", value, error);
     }},
    {"--author", nullptr,
     "steer the show: Space pauses, Left/Right seek 5 s (Shift 1 s),\n"
     "Page Up/Down 30 s, Home goes to the start, R reloads the script\n"
     "and its files, T shows the tick, time and frames per second",
     [](const std::string&, LaunchOptions& o, std::string&) { return o.author = true; }},
    {"--watch", nullptr,
     "with --author: a change to the script or to a file of the\n"
     "production folder reloads the show as R does",
     [](const std::string&, LaunchOptions& o, std::string&) { return o.watch = true; }},
};

const OptionRow* findOption(const std::string& name) {
    // Rows without an apply function are help-only continuations, such as the second --capture
    // row, so they never match a name. The first matching row wins.
    for (const OptionRow& row : kOptions)
        if (row.apply != nullptr && name == row.name) return &row;
    return nullptr;
}

// The help: the positional words, then every row of the table.
std::string makeUsage() {
    std::string text = "usage: demo [width height depth mode start-tick] [options]\n"
                       "  width height   picture size in pixels (640 480)\n"
                       "  depth          full screen colour depth: 32, anything else gives 16 "
                       "bits (32)\n"
                       "  mode           \"window\" plays in a window, any other word full "
                       "screen\n"
                       "  start-tick     where to start, in ticks of 1/20 second (0)\n"
                       "options:\n";
    constexpr size_t kColumn = 15; // the help starts 2 + 15 characters in
    for (const OptionRow& row : kOptions) {
        std::string left = row.name;
        if (row.value != nullptr) left += std::string(" ") + row.value;
        // Pads the name and value to 15 columns and always leaves at least one blank. For example,
        // "--fps N" (7 characters) becomes 15, while "--frame-times FILE" (18 characters) becomes
        // 19 and pushes its help one column further out.
        left.resize(std::max(left.size() + 1, kColumn), ' ');
        text += "  " + left;
        for (const char* c = row.help; *c != '\0'; ++c) {
            text += *c;
            // Each newline inside a help text is followed by 17 blanks, so continuation lines
            // start under the first line's help.
            if (*c == '\n') text += std::string(2 + kColumn, ' ');
        }
        text += '\n';
    }
    return text;
}

// Reads "%d %d %d %s %d" from the positional words joined by blanks.
void readPositional(const std::string& line, LaunchOptions& options) {
    // Every field starts from the current option value. sscanf stops at the first word that does
    // not fit, so the remaining fields keep their values, and an empty line changes nothing.
    int width = options.screenWidth, height = options.screenHeight, depth = options.colorDepth;
    int start = options.startTick;
    char mode[256] = "";
    // %255s leaves room for the terminator in the 256-byte buffer.
    std::sscanf(line.c_str(), "%d %d %d %255s %d", &width, &height, &depth, mode, &start);
    options.screenWidth = width;
    options.screenHeight = height;
    options.colorDepth = depth;
    // The comparison ignores case. Any other mode word leaves fullScreen as it was, which is true
    // by default.
    if (strcasecmp(mode, "window") == 0) options.fullScreen = false;
    options.startTick = start;
}
// What follows from the options together: the kind of capture, headless runs, and the
// pairs that make no sense.
bool checkCombination(LaunchOptions& options, std::string& error) {
    VideoContainer container{};
    // This is computed first because the --crf check below needs both the flag and the container.
    // A capture path with any other ending is treated as a PNG folder.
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
    // crf stays -1 unless --crf was given, because applyCrf refuses negative values.
    if (options.crf >= 0) {
        if (!options.captureVideo) {
            error = "--crf applies to a video capture (--capture FILE.mp4, .mkv or .webm)";
            return false;
        }
        // `container` was filled by videoContainerFor, since captureVideo is true when this line
        // is reached.
        if (!crfInRange(container, options.crf)) {
            error = "--crf " + std::to_string(options.crf) + " is out of range for " +
                    options.capturePath;
            return false;
        }
    }
    // A benchmark is always headless; a capture is headless unless the mode word was "window".
    if (options.bench || (!options.capturePath.empty() && options.fullScreen))
        options.headless = true;
    return true;
}

} // namespace

bool parseCommandLine(int argc, char** argv, LaunchOptions& options, std::string& error) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Any word not starting with "--" is positional and is joined with single blanks for
        // readPositional.
        if (word.rfind("--", 0) != 0) {
            line += (line.empty() ? "" : " ") + word;
            continue;
        }
        std::string name = word, value;
        bool hasValue = false;
        // Splits "--name=value" at the first '=', so the value itself may contain '='.
        if (auto eq = word.find('='); eq != std::string::npos) {
            name = word.substr(0, eq);
            value = word.substr(eq + 1);
            hasValue = true;
        }
        const OptionRow* option = findOption(name);
        if (option == nullptr) {
            error = "unknown option " + name;
            return false;
        }
        // An option that takes no value refuses "=value". An option that takes one uses the next
        // word when no '=' is given, even a word starting with "--": "--fps --mute" tries "--mute"
        // as the number.
        if (option->value == nullptr && hasValue) {
            error = "the option " + name + " takes no value";
            return false;
        }
        if (option->value != nullptr && !hasValue) {
            if (i + 1 >= argc) {
                error = "the option " + name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        // Options are applied in command-line order, so a repeated option keeps its last value.
        if (!option->apply(value, options, error)) return false;
    }
    // Positional words are read only after all options, so options may stand between them.
    readPositional(line, options);
    return checkCombination(options, error);
}

bool runsOnFixedClock(const LaunchOptions& options) {
    return !options.capturePath.empty() || options.bench;
}

AudioMode audioModeFor(const LaunchOptions& options) {
    // Headless and fixed-clock runs get the silent sink before --mute is even looked at.
    if (options.headless || runsOnFixedClock(options)) return AudioMode::NullSink;
    if (options.mute) return AudioMode::Mute;
    return AudioMode::Device;
}

const char* usageText() {
    // Built once on the first call; the static string keeps the returned pointer valid for the
    // rest of the program.
    static const std::string text = makeUsage();
    return text.c_str();
}
