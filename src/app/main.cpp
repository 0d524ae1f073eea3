// The program: reads the command line, starts the window and device, and plays.
#include "app/application.h"

#include <cmath>
#include <cstdio>

namespace {

// Until the timeline is wired in: the screen slowly runs through the colours, so a run
// is visibly alive.
FrameSource colourCycle(Application& app) {
    FrameSource source;
    source.load = [](std::string&) { return true; };
    source.playFrame = [&app](double time) {
        GraphicsDevice& device = app.device();
        auto level = [time](double phase) {
            return static_cast<uint32_t>(127.5 + 127.5 * std::sin(time * 0.05 + phase));
        };
        device.beginScene();
        device.clear(true, true, level(0.0) << 16 | level(2.1) << 8 | level(4.2), 1.0f);
        device.endScene();
    };
    return source;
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
    Application app(options);
    if (!app.start(error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return 1;
    }
    FrameSource source = colourCycle(app);
    return app.run(source);
}
