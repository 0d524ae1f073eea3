#include "app/show_source.h"

#include "app/command_line.h"

#include "script/music.h"
#include "script/soundtrack.h"

void wireDemo(Demo& demo, Application& app, AudioLayer& audio,
              std::function<void(int status)> endProcess) {
    const LaunchOptions& options = app.options();
    demo.device = &app.device();
    demo.screenWidth = options.screenWidth;
    demo.screenHeight = options.screenHeight;
    demo.triangleBatch = &app.triangleBatch();
    demo.lineBatch = &app.lineBatch();
    demo.depthFormat = app.depthFormat();
    demo.audioLayer = &audio;
    demo.audioMode = audioModeFor(options);
    demo.exitProcess = std::move(endProcess);
    if (runsOnFixedClock(options)) {
        // A late start catches up at the capture's frame rate.
        demo.framesPerSecond = options.fps;
        // A failure inside a frame ends the run through the capture's own ending. (The
        // timers follow the frame clock there, so a music switch costs no time.)
        demo.exitProcess = [&app](int status) { app.requestStop(status); };
    }
}

FrameSource showFrameSource(LiveShow& show, Application& app, AudioLayer& audio) {
    FrameSource source;
    source.load = [&show](std::string& error) { return show.load(error); };
    source.startAt = [&show](double tick) { show.startAt(tick); };
    source.playFrame = [&show](double time) { show.playFrame(time); };
    source.exitTick = [&show] { return show.demo().exitTick; };
    source.renderSound = [&show](int32_t startTick, int64_t frames, const SoundtrackSink& sink,
                                 std::string& soundError) {
        return renderSoundtrack(planSoundtrack(show.demo()), startTick, frames, sink, soundError);
    };
    if (app.options().author) {
        source.reload = [&show](bool rereadScript, std::string& error) {
            return show.reload(rereadScript, error);
        };
        source.holdSound = [&audio](bool held) { audio.hold(held); };
    }
    return source;
}
