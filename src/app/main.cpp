// The program: reads the command line, starts the window and device, loads the
// production and plays it.
#include "app/allocation_counter.h"
#include "app/application.h"
#include "app/file_watch.h"
#include "app/live_show.h"
#include "app/show_source.h"
#include "backend/vertex_batch.h"
#include "device/null_device.h"
#include "script/demo.h"
#include "script/music.h"
#include "script/production_folder.h"
#include "script/script_check.h"

// On Windows SDL's own entry point calls main with the command line's words in UTF-8;
// elsewhere this changes nothing.
#include <SDL_main.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// The exit tick and a music failure end the process at once, from inside a frame; the
// audio thread may still be running, so nothing is torn down on the way out.
[[noreturn]] void endProcess(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

// --check: loads on a blank device with a silent sound output and prints every problem.
int checkProduction(const LaunchOptions& options, Demo& demo, AudioLayer& audio) {
    // The size only places pictures; a size of no pixels keeps the default one.
    if (options.screenWidth > 0 && options.screenHeight > 0) {
        demo.screenWidth = options.screenWidth;
        demo.screenHeight = options.screenHeight;
    }
    NullDevice device(demo.screenWidth, demo.screenHeight);
    VertexBatch triangles, lines;
    triangles.capacity = lines.capacity = kBatchCapacity;
    triangles.create(device);
    lines.create(device);
    demo.device = &device;
    demo.triangleBatch = &triangles;
    demo.lineBatch = &lines;
    demo.audioLayer = &audio;
    demo.audioMode = AudioMode::NullSink;
    const std::vector<ScriptProblem> problems = checkScript(demo);
    for (const ScriptProblem& problem : problems)
        std::fprintf(stderr, "demo: %s\n", problem.message.c_str());
    return hasErrors(problems) ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    LaunchOptions options;
    std::string error;
    if (!parseCommandLine(argc, argv, options, error)) {
        std::fprintf(stderr, "demo: %s\n%s", error.c_str(), usageText());
        return 2;
    }
    if (options.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }

    // The production folder becomes the working directory; a capture goes where the user
    // stood.
    if (!options.capturePath.empty())
        options.capturePath = std::filesystem::absolute(options.capturePath).string();

    // A reload reads the script file again after the working directory has changed.
    std::string scriptPath;
    if (!options.scriptFile.empty())
        scriptPath = std::filesystem::absolute(options.scriptFile).string();

    // Made before the Demo so that it outlives every Music the Demo makes.
    AudioLayer audio;
    if (options.check) {
        Demo demo;
        if (!openProduction(options.scriptFile, options.dataDir, demo.scriptText, error)) {
            std::fprintf(stderr, "demo: %s\n", error.c_str());
            return 1;
        }
        if (!options.scriptFile.empty()) demo.scriptName = options.scriptFile;
        return checkProduction(options, demo, audio);
    }
    std::string scriptText;
    if (!openProduction(options.scriptFile, options.dataDir, scriptText, error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 1;
    }

    Application app(options);
    if (!app.start(error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 1;
    }
    LiveShow show([&](Demo& demo) { wireDemo(demo, app, audio, endProcess); }, scriptPath,
                  options.scriptFile.empty() ? Demo().scriptName : options.scriptFile);
    show.setScript(std::move(scriptText));

    FrameSource source = showFrameSource(show, app, audio);
    source.load = [&](std::string& loadError) {
        if (show.load(loadError)) return true;
        // A failed load ends the process with status 1 and no shutdown sequence.
        std::fprintf(stderr, "demo: %s\n", loadError.c_str());
        endProcess(1);
    };
    source.allocationCount = allocationCount;
    source.ownAllocationCount = ownAllocationCount;
    // The production folder is the working directory by now.
    std::unique_ptr<FileWatch> watch;
    if (options.watch) {
        watch = std::make_unique<FileWatch>(scriptPath, std::filesystem::current_path());
        source.filesChanged = [&] { return watch->changed(); };
    }
    return app.run(source);
}
