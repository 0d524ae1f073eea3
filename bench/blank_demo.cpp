#include "blank_demo.h"

#include "app/application.h"
#include "script/music.h"
#include "script/production_folder.h"

#include <filesystem>

const char* productionFolder() { return DEMO_PRODUCTION_DIR; }

BlankDemo::BlankDemo() {
    initDeviceStates(device, triangles, lines);
    demo.device = &device;
    demo.screenWidth = 640;
    demo.screenHeight = 480;
    demo.triangleBatch = &triangles;
    demo.lineBatch = &lines;
    demo.depthFormat = device.depthFormat();
    demo.audioLayer = &audio;
    demo.audioMode = AudioMode::NullSink;
    demo.exitProcess = [this](int) { ++exits; };
}

bool BlankDemo::load(std::string& error) {
    if (!std::filesystem::is_directory(productionFolder())) {
        error = std::string("no production in ") + productionFolder() +
                ": build the target `production` first";
        return false;
    }
    if (!openProduction("", productionFolder(), demo.scriptText, error)) return false;
    return demo.load(error);
}

BlankDemo* sharedDemo(std::string& error) {
    static std::unique_ptr<BlankDemo> shared;
    static std::string loadError;
    static bool tried = false;
    if (!tried) {
        tried = true;
        shared = std::make_unique<BlankDemo>();
        if (!shared->load(loadError)) {
            shared.reset();
        } else {
            // Once through the show, so that the events that fire once (scene flags, the
            // motion switch) have done so as in a run from the start, whichever
            // benchmarks run and in whatever order.
            for (int tick = 0; tick < kShowEndTick; tick += 20) shared->demo.playFrame(tick);
        }
    }
    error = loadError;
    return shared.get();
}
